// The media source manager: the project's ordered list of top-level sources,
// the first-play clip, the thumbnail folder, the undo snapshots of the list
// and the media sources' part of the project document.
#pragma once

#include <vector>

#include "SourceList.h"
#include "com/Server.h"

namespace wellspring {

class CWellspringObj final : public com::Object<IWellspring, IProjectData> {
public:
    CWellspringObj();

    // IWellspring
    HRESULT AddMediaSrc(IMediaSrc** ppMediaItem, INT nCount) override;
    HRESULT MoveMediaSrc(IMediaSrc** ppMediaSrc, INT nCount, IMediaSrc* pMediaDst, INT nBeforeAfter) override;
    HRESULT StepMoveMediaSrc(IMediaSrc** ppMediaSrc, INT nCount, INT nStep) override;
    HRESULT RemoveMediaSrc(IMediaSrc** ppMediaSrc, INT nCount) override;
    HRESULT GetMediaSrcCount(INT* pnCount) override;
    HRESULT GetMediaSrc(INT nIndex, IMediaSrc** ppMediaSrc) override;
    HRESULT SetTempPath(BSTR bstrTempPath) override;
    HRESULT GetMediaSrcByID(BSTR bstrID, IMediaSrc** ppMediaSrc) override;
    HRESULT GetMediaSrcIndex(IMediaSrc* pMediaSrc, INT* pnIndex) override;
    HRESULT SetFPC(BSTR bstrFile) override;
    HRESULT GetFPC(IMediaSrc** ppMediaSrc) override;
    HRESULT CreateMediaSrcObj(_tagMediaSrcType msType, IMediaSrc** ppMediaSrc) override;
    HRESULT GetAllMediaSrcCount(INT* pnCount) override;
    HRESULT GetAllMediaSrc(INT nIndex, IMediaSrc** ppMediaSrc) override;

    // IProjectData
    HRESULT SetCriticalSection(ProjectLock* lock) override;
    HRESULT GetProjectDataType(_tagProjectDataType* type) override;
    HRESULT PushOperation(INT nOPID, INT nMinOPIDInStack) override;
    HRESULT PopOperation(INT nOPID, LONG* pChanged) override;
    HRESULT RepopOperation(INT nOPID, LONG* pChanged) override;
    HRESULT Read(XMLParse* parser, IUnknown* node) override;
    HRESULT Write(XMLMake* maker, IUnknown* node) override;
    HRESULT SetErrorHandle(ProjectErrorList* errors) override;
    HRESULT ResetOperation() override;

protected:
    ~CWellspringObj() override;
    void* FindInterface(REFIID iid) override;

private:
    struct Snapshot {
        INT id;
        SourceList sources;
    };
    // Copies of the sources, all or none.
    static HRESULT CloneAll(const SourceList& from, SourceList& to);
    // A file or slideshow of an older project becomes the one member of a
    // new title set named after its place.
    HRESULT Upgrade(IMediaSrc* source, int position);
    // Source thumbnails ("m_thumb*.bmp") of the temp folder.
    void DeleteSourceThumbnails();

    SourceList m_sources;
    com::ComPtr<IMediaSrc> m_firstPlayClip;
    std::vector<Snapshot> m_snapshots;
    INT m_currentId = -1;
    std::u16string m_tempPath;
};

} // namespace wellspring
