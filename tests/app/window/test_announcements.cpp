/*
 * Checks announcements: the voice worker keeps only the newest waiting text and comes back from
 * speaking and stopping, PlacePopup finds a free spot for a popup or reports that there is none,
 * WorkAreaClearOf keeps a status bar clear of popups, and a notice grows and then closes by
 * itself. The placement tests feed each placed rectangle back in as taken, so later popups must
 * avoid earlier ones.
 */
#include "app/core/voice_worker.h"
#include "app/window/popup_notice.h"
#include "platform/speech.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <mutex>

using namespace velora;

namespace {

// Remembers what it was asked to say; can be made slow.
struct Spoken {
    std::mutex lock;
    QStringList texts;
    int delayMs = 0;
};

// Holds a reference, so the Spoken must outlive every engine the worker makes; the test declares
// it before the worker, so it is destroyed after the worker.
class FakeEngine final : public SpeechEngine {
public:
    explicit FakeEngine(Spoken &spoken) : m_spoken(spoken) {}
    bool speakAsync(const QString &text) override
    {
        // The sleep comes before the lock, so a slow text does not hold the lock while it waits.
        QThread::msleep(static_cast<unsigned long>(m_spoken.delayMs));
        std::lock_guard<std::mutex> lock(m_spoken.lock);
        m_spoken.texts << text;
        return true;
    }

private:
    Spoken &m_spoken;
};

} // namespace

class TestAnnouncements : public QObject {
    Q_OBJECT
private slots:
    // With a 200 ms engine, the first text is taken at once and the next two arrive while it is
    // still being spoken; only the newest waiting one is kept, so the first and the third are
    // recorded.
    void voiceSlotKeepsOnlyTheNewestText()
    {
        Spoken spoken;
        spoken.delayMs = 200;
        VoiceWorker worker([&] { return std::make_unique<FakeEngine>(spoken); });
        worker.start();
        worker.say("销售部 张三");
        QTest::qWait(50);  // the worker is busy with the first text
        worker.say("销售部 李四");
        worker.say("财务部 王五");
        QTRY_COMPARE_WITH_TIMEOUT(spoken.texts.size(), 2, 3000);
        QCOMPARE(spoken.texts, (QStringList{"销售部 张三", "财务部 王五"}));
        worker.stop();
        QVERIFY(!worker.isRunning());
    }

    // The default worker uses the platform's engine; the test passes as long as say and stop
    // return.
    void realEngineNeverBlocks()
    {
        // Whatever the machine's sound, speaking and stopping come back.
        VoiceWorker worker;
        worker.start();
        worker.say("测试");
        QTest::qWait(100);
        worker.stop();
    }

    // For 250 × 150 popups with the panel at the bottom, the first lands at 1280 − 250 = 1030, 760
    // − 150 = 610, and the next one lands 252 pixels to its left at 778. So x runs 1030, 778, 526,
    // 274, 22, and a sixth gets no place.
    void placement_data()
    {
        QTest::addColumn<QRect>("workArea");
        QTest::addColumn<int>("open");
        QTest::addColumn<QRect>("expected");  // empty: no room
        const QRect screen(0, 0, 1280, 800);
        QTest::newRow("panel at the bottom, first") << QRect(0, 0, 1280, 760) << 0 << QRect(1030, 610, 250, 150);
        QTest::newRow("panel at the bottom, second beside") << QRect(0, 0, 1280, 760) << 1 << QRect(778, 610, 250, 150);
        QTest::newRow("panel at the top") << QRect(0, 40, 1280, 760) << 0 << QRect(1030, 40, 250, 150);
        QTest::newRow("panel on the left, stacks up") << QRect(60, 0, 1220, 800) << 1 << QRect(60, 498, 250, 150);
        QTest::newRow("panel on the right") << QRect(0, 0, 1220, 800) << 0 << QRect(970, 650, 250, 150);
        QTest::newRow("no room for a sixth") << QRect(0, 0, 1280, 760) << 5 << QRect();
    }

    void placement()
    {
        QFETCH(QRect, workArea);
        QFETCH(int, open);
        QFETCH(QRect, expected);
        const QRect screen(0, 0, 1280, 800);
        QList<QRect> taken;
        for (int i = 0; i < open; ++i) {
            const auto p = PlacePopup(screen, workArea, taken, QSize(250, 150));
            QVERIFY(p);
            taken << *p;
        }
        const auto place = PlacePopup(screen, workArea, taken, QSize(250, 150));
        // A null expected rectangle means PlacePopup must return an empty result.
        if (expected.isNull())
            QVERIFY(!place);
        else
            QCOMPARE(*place, expected);
    }

    // Popups stay above the window's status bar (progress and Stop) when it
    // lies in the lower half of the work area.
    void placementKeepsTheStatusBarClear_data()
    {
        QTest::addColumn<QRect>("keepClear");
        QTest::addColumn<QRect>("expected");
        // The bar at y 735 lies in the lower half of the 760-pixel work area, so the popup ends at
        // 583 + 150 = 733, above the bar; a bar at y 100 leaves the placement at 610.
        QTest::newRow("status bar at the bottom") << QRect(0, 735, 1280, 25) << QRect(1030, 583, 250, 150);
        QTest::newRow("status bar of a window at the top") << QRect(0, 100, 1280, 25) << QRect(1030, 610, 250, 150);
        QTest::newRow("nothing to keep clear") << QRect() << QRect(1030, 610, 250, 150);
    }

    void placementKeepsTheStatusBarClear()
    {
        QFETCH(QRect, keepClear);
        QFETCH(QRect, expected);
        const QRect screen(0, 0, 1280, 800);
        const QRect work = WorkAreaClearOf(QRect(0, 0, 1280, 760), keepClear);
        const auto place = PlacePopup(screen, work, {}, QSize(250, 150));
        QVERIFY(place);
        QCOMPARE(*place, expected);
        QVERIFY(!place->intersects(keepClear));
    }

    void noticeGrowsStaysAndCloses()
    {
        PopupNotifier notifier;
        QPixmap photo(100, 120);
        photo.fill(QColor(90, 130, 200));
        QVERIFY(notifier.show(QStringLiteral("编号：7\r\n姓名：张三\r\n部门：销售部\r\n职务：经理\r\n状态：签到 08:01:00"), photo));
        QCOMPARE(notifier.openCount(), 1);
        const auto all = QApplication::topLevelWidgets();
        PopupNotice *shown = nullptr;
        for (QWidget *w : all)
            if (auto *p = qobject_cast<PopupNotice *>(w))
                shown = p;
        QVERIFY(shown);
        QVERIFY(shown->height() < 150);  // it starts small
        // Waits up to 2 s for the notice to reach its full 150 pixels.
        QTRY_COMPARE_WITH_TIMEOUT(shown->height(), 150, 2000);
        const QPixmap shot = shown->grab();
        shot.save(QDir(QCoreApplication::applicationDirPath()).filePath("popup_notice.png"));
        if (!qEnvironmentVariableIsEmpty("VELORA_SHOTS"))
            shot.save(QDir(qEnvironmentVariable("VELORA_SHOTS")).filePath("popup_notice.png"));
        QTRY_COMPARE_WITH_TIMEOUT(notifier.openCount(), 0, 4000);
    }
};

// QTEST_MAIN builds a QApplication, which the widget tests need; the moc include is required
// because the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(TestAnnouncements)
#include "test_announcements.moc"
