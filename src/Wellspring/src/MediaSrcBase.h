// What every media source has: alias, media id, thumbnail path, the chapter
// list with a picture per chapter, the preview range and the base part of the
// source's project XML.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Module.h"
#include "msxml/MsXml.h"

class XMLMake;
class XMLParse;

namespace wellspring {

struct ChapterRecord {
    LONGLONG start = 0;
    WCHAR label[128] = {};
    WCHAR thumbnail[260] = {};
};

// The registry form of a GUID in braces, as media ids are kept; the only form
// a project may give, since the id becomes part of file names.
bool IsMediaIdText(std::u16string_view text);

class CBaseMediaSrcObj : public IMediaSrc, public IThumbnail {
public:
    CBaseMediaSrcObj(const CBaseMediaSrcObj&) = delete;
    CBaseMediaSrcObj& operator=(const CBaseMediaSrcObj&) = delete;

    // IMediaSrc, the operations every source shares.
    HRESULT GetAlias(BSTR* pbstrName) override;
    HRESULT SetAlias(BSTR bstrName) override;
    HRESULT GetMediaSrcType(_tagMediaSrcType* pType) override;
    HRESULT AddChapter(LONGLONG nStartTime) override;
    HRESULT DeleteChapter(LONGLONG nStartTime) override;
    HRESULT DeleteAllChapter() override;
    HRESULT GetChapterCount(INT* pnCount) override;
    HRESULT SetChapterLabel(INT nIndex, BSTR bstrLabel) override;
    HRESULT GetChapterInfo(INT nIndex, LONGLONG* pnStartTime, BSTR* pbstrLabel, BSTR* pbstrThumbnailPath) override;
    HRESULT GetChapterStartTime(INT nIndex, LONGLONG* pnStartTime) override;
    HRESULT GetChapterLabel(INT nIndex, BSTR* pbstrLabel) override;
    HRESULT GetMediaID(BSTR* pbstrID) override;
    HRESULT SetPreviewDuration(LONGLONG nStart, LONGLONG nEnd, LONG bRepeat) override;
    HRESULT GetPreviewDuration(LONGLONG* pStart, LONGLONG* pEnd, LONG* pRepeat) override;
    HRESULT ReleaseMediaResource() override { return S_OK; }

    // IThumbnail: the stored path (each class answers its own).
    HRESULT GetThumbnail(BSTR* pbstrFilePath) override;

    // The source's MediaSrc element of the project XML.
    virtual HRESULT Read(XMLParse* parser, IXMLDOMNode* node) = 0;
    virtual HRESULT Write(XMLMake* maker, IXMLDOMNode* node) = 0;
    // A picture file of the video at `time` (ms) named after the source, the
    // kind and the time; 0 on success (also when there is no video decoder
    // and so no file), 1 on failure.
    virtual int CreateThumbnail(std::u16string& path, LONGLONG time, int bThumb);

    const std::u16string& MediaId() const { return m_mediaId; }
    // True when the source's media files are missing: its stored chapters
    // are then kept as they stand, not measured against a duration it cannot
    // know.
    virtual bool MediaMissing() { return false; }

protected:
    explicit CBaseMediaSrcObj(_tagMediaSrcType type);
    virtual ~CBaseMediaSrcObj();

    // The interface of a class's own beyond IMediaSrc and IThumbnail; null
    // when it has none for `iid`.
    virtual void* FindInterface(REFIID iid) = 0;
    HRESULT QueryInterfaceImpl(REFIID iid, void** ppv);
    ULONG AddRefImpl() { return static_cast<ULONG>(++m_refs); }
    ULONG ReleaseImpl();

    // AddChapter with the picture given (title sets give their members'
    // thumbnails); null makes it from the source's video.
    HRESULT AddChapterWithPicture(LONGLONG start, const std::u16string* picture);
    void RelabelChapters();
    // Copies of another source's base values.
    void CopyAliasIdPreview(const CBaseMediaSrcObj& from);
    void AppendChaptersOf(const CBaseMediaSrcObj& from);

    // The base part of the MediaSrc element.
    HRESULT WriteBase(XMLMake* maker, IXMLDOMNode* node);
    HRESULT ReadBase(XMLParse* parser, IXMLDOMNode* node);

    std::u16string m_thumbnailPath;
    std::u16string m_alias;
    std::u16string m_mediaId;
    const _tagMediaSrcType m_type;
    LONGLONG m_durationCache = 0;
    std::vector<ChapterRecord> m_chapters;
    LONGLONG m_previewStart = -1;
    LONGLONG m_previewEnd = -1;
    LONG m_previewRepeat = 0;
    ServiceHold m_service;

private:
    std::atomic<LONG> m_refs{0};
};

// The server's own source behind an interface; null for anything else.
CBaseMediaSrcObj* SourceOf(IUnknown* source);
_tagMediaSrcType TypeOf(IMediaSrc* source);

// A new source object of the server for a type (file, slideshow, title set).
HRESULT CreateSource(_tagMediaSrcType type, com::ComPtr<IMediaSrc>& out);
// A new object of the source's class made a copy of it.
HRESULT CloneSource(IMediaSrc* source, com::ComPtr<IMediaSrc>& out);

// A MediaSrc element read into a new source of its type. Types the server
// does not make give S_FALSE and no source; a source that cannot be read is
// logged and reported to the error list, and its failure returned.
HRESULT ReadSourceElement(XMLParse* parser, IXMLDOMNode* element, com::ComPtr<IMediaSrc>& out);

} // namespace wellspring
