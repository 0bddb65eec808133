/*
 * Runs the slow disc work on background threads: a settling pause, writing a folder to a burner,
 * and making an ISO image from a folder. A Setup call stores the inputs and starts the thread, Run
 * calls the job's Execute, and m_finished marks the end. Inputs may change only between runs, so
 * Setup returns early while a job is active. A caller can wait in PumpUntil, which keeps window
 * messages flowing.
 */
#include <chrono>

#include "Burn/BurnDevice.h"
#include "Pump.h"
#include "Scrivel.h"
#include "base/Bstr.h"
#include "vcl/Forms.h"

namespace burn {

TBurnThread::~TBurnThread()
{
    Join();
}

void TBurnThread::Join()
{
    if (m_thread.joinable()) m_thread.join();
}

void TBurnThread::Start()
{
    if (!Finished()) return;
    Join(); // the previous run has ended; its thread only needs collecting
    m_finished = false;
    m_thread = std::thread([this] { Run(); });
}

void TBurnThread::Run()
{
    try {
        // An exception that left the thread function would end the whole process, so it stops here
        // and is logged.
        Execute();
    } catch (...) {
        KvLog(u"TBurnThread.Execute - > except");
    }
    // Set before OnFinish is called, so that the handler already sees the job as finished.
    m_finished = true;
    if (OnFinish) OnFinish();
}

void PumpUntil(const std::function<bool()>& done)
{
    while (!done()) {
        vcl::Application()->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void TBurnThread::WaitPumping() const
{
    PumpUntil([this] { return Finished(); });
}

void TThreadLoadDisc::Settle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

void TThreadLoadDisc::Execute()
{
    Settle();
}

void TThreadFolderBurn::Setup(const String& sourceFolder, const String& volumeLabel, IBurner* burner)
{
    if (!Finished()) return;
    m_sourceFolder = sourceFolder;
    m_volumeLabel = volumeLabel;
    m_burner = com::ComPtr<IBurner>(burner);
    Start();
}

void TThreadFolderBurn::Execute()
{
    // Cleared first, so that an early return reports failure and not the result of the run before.
    m_result = false;
    if (!m_burner) return;
    base::Bstr label(m_volumeLabel), folder(m_sourceFolder);
    m_burner->SetVolumeLabel(label.Get());
    m_result = SUCCEEDED(m_burner->WriteFolder(folder.Get()));
}

void TThreadTreeToIMG::Setup(const String& sourceFolder, const String& imageFile, const String& volumeLabel,
                             IUnknown* maker, IISOMakingEvents* sink)
{
    if (!Finished()) return;
    m_sourceFolder = sourceFolder;
    m_imageFile = imageFile;
    m_volumeLabel = volumeLabel;
    m_maker = com::ComPtr<IUnknown>(maker);
    m_sink = com::ComPtr<IISOMakingEvents>(sink);
    Start();
}

void TThreadTreeToIMG::Execute()
{
    m_result = false;
    com::ComPtr<IISOMaker> maker;
    if (FAILED(m_maker.As(IID_IISOMaker, maker)) || !maker) return;
    base::Bstr folder(m_sourceFolder), image(m_imageFile), label(m_volumeLabel);
    const HRESULT hr = maker->MakeIso(folder.Get(), image.Get(), label.Get(), m_sink.Get());
    if (FAILED(hr)) KvLogF(u"TThreadTreeToIMG.MakeIso - > Failed 0x%08X", static_cast<unsigned>(hr));
    m_result = SUCCEEDED(hr);
}

} // namespace burn
