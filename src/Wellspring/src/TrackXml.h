// The track elements of a source's MediaSrc element; the platform's track
// objects write and read their content themselves.
#pragma once

#include "Module.h"
#include "msxml/MsXml.h"

class XMLMake;
class XMLParse;

namespace wellspring {

// SlideShowVideoTrack when the video track holds clips, then
// SlideShowAudioTrack when the audio track does. Writing stops at a track
// element or track writer that cannot be had.
HRESULT WriteTracks(XMLMake* maker, IXMLDOMNode* node, ITrack* video, ITrack* audio);
// The track reads the element's content after what it holds.
HRESULT ReadTrack(XMLParse* parser, IXMLDOMNode* element, ITrack* track);

} // namespace wellspring
