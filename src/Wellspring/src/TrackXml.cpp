/*
 * Writes and reads the tracks of a source as XML elements: it makes or receives the element, and
 * the track's own ITrackPersist fills or parses it. A track without clips gets no element.
 */
#include "TrackXml.h"

#include "shared/XMLMake.h"
#include "shared/XMLParse.h"

namespace wellspring {

namespace {

// Adds the element and has the track fill it; the element is handed back
// open in `element` (closed by the caller).
HRESULT WriteOne(XMLMake* maker, IXMLDOMNode* node, const WCHAR* name, ITrack* track, IXMLDOMNode*& element)
{
    // Set before anything can fail, so WriteTracks can close the element even when the track has
    // no writer.
    element = maker->AddNode(node, name);
    if (!element) return E_UNEXPECTED;
    com::ComPtr<ITrackPersist> persist;
    if (FAILED(track->QueryInterface(IID_ITrackPersist, persist.OutVoid())) || !persist) return E_NOINTERFACE;
    return persist->WriteTrack(maker, element);
}

} // namespace

HRESULT WriteTracks(XMLMake* maker, IXMLDOMNode* node, ITrack* video, ITrack* audio)
{
    IXMLDOMNode* videoElement = nullptr;
    IXMLDOMNode* audioElement = nullptr;
    HRESULT hr = S_OK;
    if (ClipCount(video) > 0) hr = WriteOne(maker, node, u"SlideShowVideoTrack", video, videoElement);
    if (SUCCEEDED(hr) && ClipCount(audio) > 0) hr = WriteOne(maker, node, u"SlideShowAudioTrack", audio, audioElement);
    // Both closes run after a failure too; a pointer still null here means that its element was
    // never opened.
    maker->CloseNode(&videoElement);
    maker->CloseNode(&audioElement);
    return hr;
}

HRESULT ReadTrack(XMLParse* parser, IXMLDOMNode* element, ITrack* track)
{
    if (!element || !track) return E_UNEXPECTED;
    com::ComPtr<ITrackPersist> persist;
    HRESULT hr = track->QueryInterface(IID_ITrackPersist, persist.OutVoid());
    if (FAILED(hr)) return hr;
    return persist->ReadTrack(parser, element);
}

} // namespace wellspring
