// Forms described by XML form files (".xfm"): the document element "xform"
// holds the root component element; components, properties (dotted paths,
// every kind), object properties and collections, defined data and child
// components are created and set through the class library's published
// properties, class registry and loading protocol. Form files are read only
// from the program folder, never from the current folder.
//
// The binary form descriptions of the class library ("TPF0") are turned into
// the same XML, whole (form mode) or as a language template (only texts).
#pragma once

#include <vector>

#include "LxControls/LxXMLDOM.h"
#include "vcl/Classes.h"

namespace lx {

class TXMLReader : public vcl::TReader {
public:
    // The document's element is read; the reader does not load files itself.
    explicit TXMLReader(IXMLNode rootElement);
    ~TXMLReader() override;
    // Fills root (given) from the root element: its name becomes the element's
    // Name made unique among the open forms ("Name_1", "Name_2", ...).
    vcl::TComponent* ReadRootComponent(vcl::TComponent* root);
    // A child component of the element's class, owned and parented as the
    // component being read dictates.
    vcl::TComponent* ReadComponent(const IXMLNode& element);
    void ReadProperties(vcl::TPersistent* object, const IXMLNode& element);
    // An attribute, or a text element with a ValueType.
    void ReadProperty(vcl::TPersistent* object, const IXMLNode& node);
    void ReadCollection(vcl::TCollection* collection, const IXMLNode& element);

    void DefineProperty(const String& name, const vcl::TReaderProc& read, const vcl::TWriterProc& write,
                        bool hasData) override;
    void DefineBinaryProperty(const String& name, const vcl::TStreamProc& read, const vcl::TStreamProc& write,
                              bool hasData) override;

protected:
    void ReadData(vcl::TComponent* instance) override;

private:
    void SetValue(vcl::TPersistent* object, const vcl::PropInfo& prop, const IXMLNode& node, const String& text);
    IXMLNode DefinedElement(const String& name) const;
    IXMLNode m_root;
    IXMLNode m_element; // of the component being read
    vcl::TPersistent* m_definedObject = nullptr;
    IXMLNode m_definedElement;
    vcl::TMemoryStream m_none;
};

// Reads the file into component when its document element is "xform": false
// for a missing or unparsable file or another document element, which leave
// the component untouched.
bool ReadXMLFormFile(const String& fileName, vcl::TComponent*& component);

// For the classes of form after stopClass down to its own, reads
// "<ClassName>.xfm" from folder (relative to the program folder; the program
// folder itself when empty) as one loading step. fileName ends as the path of
// the last level once a level was read. True when any file was read.
bool InitXMLFormComponent(vcl::TComponent* form, const vcl::TClass& stopClass, const String& folder, String& fileName);

// The form XML compiled into the program: the Qt resource
// ":/xforms/<ClassName>.xfm". A module embeds the form files of its classes
// with the CMake function dw_add_xforms(<target> <file>...) (the same files
// data/xforms/ installs), so a program folder without "xforms" still starts.
String CompiledFormPath(const String& className);
// For the classes of form after stopClass down to its own, reads the
// compiled form of each class as one loading step. True when any was read.
bool InitCompiledFormComponent(vcl::TComponent* form, const vcl::TClass& stopClass);

// The element children of a node, in order (none for a null node).
std::vector<IXMLNode> ChildElements(const IXMLNode& node);

// One binary form description as XML (document element: the root object).
IXMLDocument FormResourceToXML(vcl::TStream* stream, bool languageMode);

} // namespace lx
