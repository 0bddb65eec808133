/*
 * Checks the grabber through its built module, once with a real decoded video upstream and once
 * with none. The fixture fetches the control, input and output interfaces of one object and the
 * stream it hands out; tests pull samples from that stream as a host would. The first test
 * compares a snapshot with the very sample that passed, the second covers the answers without
 * upstream, reference handling, picture lifetime and aggregation.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Peekframe.h"
#include "base/Bstr.h"
#include "base/WString.h"
#include "com/ComPtr.h"
#include "com/Module.h"
#include "shared/ColorConvert.h"
#include "testing/TestSupport.h"

namespace {

class PeekframeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(com::CreateFromModule(testsupport::ProgramFolder() + "/Peekframe.dll", CLSID_PeekframeObj, nullptr,
                                        IID_IPeekframe, m_grabber.OutVoid()),
                  S_OK);
        ASSERT_EQ(m_grabber.As(IID_IVideoInput, m_input), S_OK);
        ASSERT_EQ(m_grabber.As(IID_IVideoOutput, m_output), S_OK);
        // The stream has to come from the output interface, because QueryInterface does not give
        // it out.
        ASSERT_EQ(m_output->GetOutputStream(m_stream.Out()), S_OK);
    }
    // The editing platform's decoder of a small test picture video.
    com::ComPtr<IMediaStream> Upstream()
    {
        const std::string file = m_scratch.File("clip.mkv");
        EXPECT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-c:v", "ffv1",
                                         "-pix_fmt", "yuv420p", file}));
        com::ComPtr<IStockwell> factory;
        com::ComPtr<IMediaResource> resource;
        com::ComPtr<IMediaStreamFactory> streams;
        com::ComPtr<IMediaStream> video;
        EXPECT_EQ(CreateResourceInstance(factory.Out()), S_OK);
        EXPECT_EQ(factory->CreateMediaResource(base::Bstr(base::Utf8ToUtf16(file)).Get(), resource.Out()), S_OK);
        EXPECT_EQ(factory->GetMediaStreamFactory(streams.Out()), S_OK);
        EXPECT_EQ(streams->CreateStreams(resource.Get(), nullptr, video.Out()), S_OK);
        return video;
    }
    // The clip lies in this folder, which therefore has to last as long as the streams. Members
    // are destroyed in reverse order, so the interfaces below are released before it.
    testsupport::TempFolder m_scratch;
    com::ComPtr<IPeekframe> m_grabber;
    com::ComPtr<IVideoInput> m_input;
    com::ComPtr<IVideoOutput> m_output;
    com::ComPtr<IMediaStream> m_stream;
};

TEST_F(PeekframeTest, SnapshotHoldsTheFrameThatPassedBottomUp)
{
    auto upstream = Upstream();
    ASSERT_TRUE(upstream);
    ASSERT_EQ(m_input->SetInput(upstream.Get()), S_OK);
    com::ComPtr<IDibImage> image;
    int n = 0;
    // A sample is read only after MoveNext answers 1; any other answer ends the loop. The counter
    // is raised after the last frame too, so it ends as the number of frames.
    for (MediaSample* sample = m_stream->ReadSample(); sample;
         sample = m_stream->MoveNext() == 1 ? m_stream->ReadSample() : nullptr, ++n) {
        // Placed before the arming block, yet it runs one pass later: the request made at n = 6 is
        // filled by the read that delivers frame 7.
        if (n == 7) {
            // The frame as the stream hands it out, rows top-down.
            std::vector<BYTE> rows(160 * 120 * 4);
            Yuv420ToRgb32TopDown(rows.data(), 160, 120,
                                 {sample->y, sample->u, sample->v, sample->yStride, sample->uStride, sample->vStride});
            ASSERT_NE(image->GetBits(), nullptr);
            EXPECT_EQ(image->GetWidth(), 160);
            EXPECT_EQ(image->GetHeight(), 120);
            EXPECT_EQ(image->GetBitCount(), 32);
            EXPECT_EQ(image->GetImageSize(), 160 * 120 * 4);
            EXPECT_EQ(image->GetStride(), 640);
            EXPECT_EQ(image->GetHeaderSize(), 40);
            // Row r of the top-down copy sits at row 119 - r of the snapshot, so the top row
            // starts at byte 119 * 640 = 76160. Three bytes per pixel are compared because the
            // fourth is not written.
            for (int r = 0; r < 120; ++r)
                for (int x = 0; x < 160; ++x)
                    ASSERT_EQ(std::memcmp(image->GetBits() + (119 - r) * 640 + x * 4, &rows[r * 640 + x * 4], 3), 0)
                        << r << "," << x;
        }
        if (n == 6) {
            // Armed before frame 7 is read; frame 6 has passed already.
            ASSERT_EQ(m_grabber->RequestSnapshot(image.Out()), S_OK);
            // Arming alone fills nothing, so the picture still reports that it is empty.
            EXPECT_EQ(image->GetWidth(), -1);
            EXPECT_EQ(image->GetBits(), nullptr);
        }
    }
    EXPECT_EQ(n, 25);
    // The same picture every time; frames pass uncopied until asked again.
    com::ComPtr<IDibImage> again;
    ASSERT_EQ(m_grabber->RequestSnapshot(again.Out()), S_OK);
    // Compares the objects and not their content: both requests hand out the grabber's single
    // picture.
    EXPECT_EQ(again.Get(), image.Get());
}

TEST_F(PeekframeTest, WithoutUpstreamAndInterfaceRules)
{
    // No upstream has been set, so each call has to give its own neutral answer: null, 0, 0.0 or
    // E_FAIL.
    EXPECT_EQ(m_stream->ReadSample(), nullptr);
    EXPECT_EQ(m_stream->MoveNext(), 0);
    EXPECT_DOUBLE_EQ(m_stream->Seek(1.0, 0), 0.0);
    EXPECT_DOUBLE_EQ(m_stream->GetPosition(), 0.0);
    com::ComPtr<IStreamInfo> info;
    EXPECT_EQ(m_stream->GetStreamInfo(info.Out()), E_FAIL);
    EXPECT_EQ(m_stream->Request(0), E_FAIL);
    EXPECT_EQ(m_grabber->RequestSnapshot(nullptr), E_POINTER);
    EXPECT_EQ(m_output->GetOutputStream(nullptr), E_POINTER);

    com::ComPtr<IMediaStream> stream;
    // The grabber implements the interface but does not list it, so that the stream is reached
    // through GetOutputStream.
    EXPECT_EQ(m_grabber->QueryInterface(IID_IMediaStream, stream.OutVoid()), E_NOINTERFACE);
    EXPECT_EQ(m_grabber->QueryInterface(IID_IPeekframe, nullptr), E_POINTER);
    // The stream handed out before is released when a caller passes it back.
    IMediaStream* held = m_stream.Detach();
    EXPECT_EQ(m_output->GetOutputStream(&held), S_OK);
    // The call released the reference in held and added a new one, so Adopt takes it over without
    // counting again.
    m_stream = com::ComPtr<IMediaStream>::Adopt(held);

    com::ComPtr<IDibImage> image;
    ASSERT_EQ(m_grabber->RequestSnapshot(image.Out()), S_OK);
    com::ComPtr<IUnknown> unknown;
    EXPECT_EQ(image->QueryInterface(IID_IPeekframe, unknown.OutVoid()), E_NOINTERFACE);
    // A host that keeps the picture keeps it beyond the grabber.
    m_stream.Reset();
    m_input.Reset();
    m_output.Reset();
    m_grabber.Reset();
    // The request was never filled by a read, so the surviving picture answers -1.
    EXPECT_EQ(image->GetHeight(), -1);

    // Aggregation is refused unless the outer unknown asks for IUnknown.
    void* out = nullptr;
    // Any non-null object serves as the outer unknown here; the picture is simply at hand.
    IUnknown* outer = image.Get();
    EXPECT_EQ(com::CreateFromModule(testsupport::ProgramFolder() + "/Peekframe.dll", CLSID_PeekframeObj, outer,
                                    IID_IPeekframe, &out),
              CLASS_E_NOAGGREGATION);
    com::ComPtr<IUnknown> plain;
    // The same outer object is now ignored and a standalone grabber is created.
    EXPECT_EQ(com::CreateFromModule(testsupport::ProgramFolder() + "/Peekframe.dll", CLSID_PeekframeObj, outer,
                                    IID_IUnknown, plain.OutVoid()),
              S_OK);
}

} // namespace
