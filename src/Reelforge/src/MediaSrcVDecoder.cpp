/*
 * Builds the chain that turns a media source into output pictures and keeps only its last stage,
 * m_output. PlayMediaSrc drops the old chain under the lock, then BuildChain links the source's
 * decoder to a scaler and, at a width of 720, to a converter as well. The base class takes the
 * same lock for its pulls and reaches the chain through m_output.
 */
#include "MediaSrcVDecoder.h"

#include "Corvanta.h"
#include "MenuSrcVDecoder.h"
#include "Scrivel.h"
#include "base/Bstr.h"
#include "shared/XmlReg.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr int kConverterWidth = 720;

template <typename T>
HRESULT CreateStage(REFCLSID clsid, REFIID iid, com::ComPtr<T>& stage)
{
    HRESULT hr = XmlRegCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, stage.OutVoid());
    // A success code that comes with no object counts as a failure, so callers can use the stage
    // without another check.
    return SUCCEEDED(hr) && !stage ? E_FAIL : hr;
}

// upstream -> stage; the stage's output stream into `output`.
template <typename T>
bool Connect(const com::ComPtr<T>& stage, IMediaStream* upstream, com::ComPtr<IMediaStream>& output)
{
    com::ComPtr<IVideoInput> input;
    com::ComPtr<IVideoOutput> out;
    com::ComPtr<IMediaStream> stream;
    if (FAILED(stage.As(IID_IVideoInput, input)) || FAILED(stage.As(IID_IVideoOutput, out)) ||
        FAILED(input->SetInput(upstream)) || FAILED(out->GetOutputStream(stream.Out())) || !stream)
        return false;
    // Written only once the whole link has worked; on failure the caller's stream is left as it
    // was.
    output = stream;
    return true;
}

} // namespace

CMediaSrcVDecoder::CMediaSrcVDecoder(int width, int height, double frameRate, DVDVideoStandardType standard)
    : CForwardingStream(E_FAIL), m_aspectX(width), m_aspectY(height), m_frameRate(frameRate)
{
    // The frame size may differ from the requested one, which lives on as the aspect: 1024x576
    // under PAL gives 720x576 frames with an aspect of 1024:576.
    CMenuSrcVDecoder::OutputSizeFor(width, height, standard, &m_width, &m_height);
}

CMediaSrcVDecoder::~CMediaSrcVDecoder()
{
    Lock lock(m_lock);
    m_output.Reset();
}

bool CMediaSrcVDecoder::BuildChain(IMediaSrc* source)
{
    if (FAILED(source->ReCreateVADecoder())) return false;
    com::ComPtr<IMediaStream> decoder;
    if (FAILED(source->GetVDecoder(decoder.Out())) || !decoder) return false;
    com::ComPtr<IVideoScaler> scaler;
    if (FAILED(CreateStage(CLSID_VideoScalerObj, IID_IVideoScaler, scaler))) return false;
    // A DVD's 720-wide frames have pixels that are not square: the picture
    // keeps its shape only when fitted for the aspect the frame is shown at.
    scaler->SetParameterA(1);
    scaler->SetParameterB(4);
    scaler->SetOutputSize(m_width, m_height);
    scaler->SetOutputAspect(m_aspectX, m_aspectY);
    com::ComPtr<IMediaStream> scaled;
    if (!Connect(scaler, decoder.Get(), scaled)) return false;
    decoder.Reset();
    source->ReleaseVADecoder();
    // The test is on the output width alone, so a 720-wide request with DVDVST_NONE gets the
    // converter too.
    if (m_width != kConverterWidth) {
        m_output = scaled;
        return true;
    }
    com::ComPtr<IVideoStandard> converter;
    if (FAILED(CreateStage(CLSID_VideoStandardObj, IID_IVideoStandard, converter))) return false;
    converter->SetFrameRate(m_frameRate);
    return Connect(converter, scaled.Get(), m_output);
}

int CMediaSrcVDecoder::PlayMediaSrc(IMediaSrc* source)
{
    if (!source) return 0;
    Lock lock(m_lock);
    // The old chain goes before the new one is built, so a failed switch leaves no output and not
    // the previous source's pictures.
    m_output.Reset();
    if (!BuildChain(source)) {
        m_output.Reset();
        return 0;
    }
    base::Bstr id;
    if (SUCCEEDED(source->GetMediaID(id.Out()))) {
        LONGLONG duration = 0;
        source->GetMediaDuration(&duration);
        KvLogF(u"[Reelforge]:PlayMediaSrc(%I64d)(%s)", duration, id.Str().c_str());
    }
    return 1;
}
