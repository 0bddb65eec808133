// Large draws band by band on the calling thread and the band threads: the
// same pixels as the same bands drawn one after another on one thread,
// whichever thread draws which band.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <random>
#include <set>
#include <thread>

#include "../src/BandThreads.h"
#include "../src/BandedDraw.h"

namespace {

QImage Noise(int width, int height, bool opaque, std::mt19937& random)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) row[x] = opaque ? 0xFF000000u | (random() & 0xFFFFFFu) : random();
    }
    return image;
}

// The threads that drew bands of one draw.
class Drawers {
public:
    // Records the calling thread; the calling thread waits a little at its
    // first band, so that helpers are sure to take some.
    void Note()
    {
        std::lock_guard lock(m_mutex);
        const bool first = m_threads.empty();
        m_threads.insert(std::this_thread::get_id());
        if (first) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    size_t Count()
    {
        std::lock_guard lock(m_mutex);
        return m_threads.size();
    }

private:
    std::mutex m_mutex;
    std::set<std::thread::id> m_threads;
};

enum class Clip { None, Rectangle, Diamond };

struct Case {
    const char* name;
    int width, height; // neither a multiple of the band's rows
    QTransform transform;
    bool smooth;
    Clip clip;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class BandedDraw : public ::testing::TestWithParam<Case> {};

// One painter set up as the stand-in sets its painter before a draw.
struct Painted {
    QImage image;
    QPainter painter;
    Painted(const QImage& start, const Case& c) : image(start.copy()), painter(&image)
    {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, c.smooth);
        // Clips come as paths in world coordinates under the stand-in's
        // shape offset.
        painter.setTransform(QTransform::fromTranslate(0.5 - 1.0 / 32, 0.5 - 1.0 / 32));
        if (c.clip == Clip::Rectangle) {
            QPainterPath box;
            box.addRect(QRectF(7.25, 5.5, c.width - 40.5, c.height - 11.75));
            painter.setClipPath(box);
        }
        if (c.clip == Clip::Diamond) {
            QPainterPath diamond;
            diamond.moveTo(c.width / 2.0, 0);
            diamond.lineTo(c.width, c.height / 2.0);
            diamond.lineTo(c.width / 2.0, c.height);
            diamond.lineTo(0, c.height / 2.0);
            diamond.closeSubpath();
            painter.setClipPath(diamond);
        }
        painter.setTransform(c.transform);
    }
};

TEST_P(BandedDraw, ThreadsGiveTheBytesOfOneThread)
{
    const Case c = GetParam();
    std::mt19937 random(2024);
    const QImage source = Noise(c.width, c.height, false, random);
    const QImage start = Noise(c.width, c.height, true, random);
    const QRectF sourceRect(0.5, 0.5, c.width - 3.25, c.height - 1);
    auto paint = [&](QPainter& p) { p.drawImage(sourceRect, source, sourceRect); };
    Drawers drawers;
    const QRect bounds = start.rect();
    Painted one(start, c), many(start, c);
    gdip::DrawInBands(one.painter, bounds, &source, paint, 0);
    gdip::DrawInBands(
        many.painter, bounds, &source,
        [&](QPainter& p) {
            drawers.Note();
            paint(p);
        },
        gdip::BandThreads::kMostHelpers);
    // Either way the painter keeps its clip and transform for the next draw.
    for (Painted* p : {&one, &many}) p->painter.fillRect(QRectF(0, 0, 40, 30), Qt::red);
    one.painter.end();
    many.painter.end();
    EXPECT_TRUE(one.image != start);
    EXPECT_TRUE(one.image == many.image);
    // A clip that is not a rectangle of whole pixels cannot be copied to
    // another painter exactly: such draws stay on the calling thread.
    if (gdip::BandThreads::Shared().Helpers() > 0) {
        EXPECT_EQ(drawers.Count() > 1, c.clip != Clip::Diamond);
    }
}

const QTransform kTurned = QTransform::fromTranslate(150, 20).rotate(31.5).scale(0.9, 1.1);
const QTransform kSheared(0.83, 0.21, 0, 1, 12.3, -19.7);

INSTANTIATE_TEST_SUITE_P(
    Draws, BandedDraw,
    ::testing::Values(Case{"Turned", 333, 201, kTurned, true, Clip::None},
                      Case{"TurnedClipped", 333, 201, kTurned, true, Clip::Rectangle},
                      Case{"ShearedClipped", 721, 97, kSheared, true, Clip::Rectangle},
                      Case{"TurnedNearest", 333, 201, kTurned, false, Clip::Rectangle},
                      Case{"TurnedInADiamond", 333, 201, kTurned, true, Clip::Diamond}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A draw whose picture lies in the target's own memory reads rows that
// earlier bands wrote: it stays on the calling thread.
TEST(BandedDrawSelf, APictureInTheTargetsMemoryStaysOnTheCallingThread)
{
    std::mt19937 random(7);
    QImage target = Noise(300, 200, true, random);
    const QImage view(target.constBits(), 300, 100, target.bytesPerLine(), target.format());
    QPainter painter(&target);
    painter.setTransform(kTurned);
    Drawers drawers;
    gdip::DrawInBands(
        painter, target.rect(), &view,
        [&](QPainter& p) {
            drawers.Note();
            p.drawImage(QPointF(0, 0), view);
        },
        gdip::BandThreads::kMostHelpers);
    EXPECT_EQ(drawers.Count(), 1u);
}

TEST(BandThreads, EveryCallReturnsBeforeRunDoes)
{
    gdip::BandThreads threads(3);
    for (int round = 0; round < 200; ++round) {
        std::atomic<int> calls{0}, finished{0};
        threads.Run(round % 4, [&] {
            ++calls;
            std::this_thread::yield();
            ++finished;
        });
        EXPECT_EQ(calls.load(), finished.load());
        EXPECT_GE(calls.load(), 1);
        EXPECT_LE(calls.load(), 1 + round % 4);
    }
}

// A second caller while the helpers are taken does its work alone instead of
// waiting for them.
TEST(BandThreads, ASecondCallerWorksAlone)
{
    gdip::BandThreads threads(2);
    std::atomic<bool> release{false}, inside{false};
    std::thread first([&] {
        threads.Run(2, [&] {
            inside = true;
            while (!release) std::this_thread::yield();
        });
    });
    while (!inside) std::this_thread::yield();
    int calls = 0;
    threads.Run(2, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    release = true;
    first.join();
}

} // namespace
