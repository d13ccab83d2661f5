// The layers of src/ as folders, one direction only: a file includes headers of
// its own folder and of the folders below it, never of one above. Widgets stay
// out of the core: only ui/, the widgets/ folder of a feature and the window
// include widget code.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Bottom to top.
const QStringList kLayers{
    QStringLiteral("common"),       QStringLiteral("text"),        QStringLiteral("ui"),
    QStringLiteral("platform"),     QStringLiteral("link"),        QStringLiteral("store"),
    QStringLiteral("session"),      QStringLiteral("terminal_config"), QStringLiteral("records"),
    QStringLiteral("personnel"),    QStringLiteral("personnel_sync"),  QStringLiteral("export"),
    QStringLiteral("attendance_summary"), QStringLiteral("usb_disk"),     QStringLiteral("api"),
    QStringLiteral("app/core"),    QStringLiteral("app/cli"),
    QStringLiteral("app/window"),   QStringLiteral("app/station"),
};

struct Place {
    // Index into kLayers, or -1 when the folder is not listed; a higher index is further up.
    int layer = -1;
    bool widgets = false;  // may use QtWidgets
};

// Where a path below src/ ("records/widgets/x.h") sits.
Place placeOf(const QString &path)
{
    // For example, "records/widgets/x.h" gives folder "records", layer 8 and widgets true, and
    // "app/window/main_window.h" gives "app/window", layer 17.
    const QStringList parts = path.split(QLatin1Char('/'));
    QString folder = parts.value(0);
    // Each subfolder of app is a layer of its own, so the second path part is kept.
    if (folder == QLatin1String("app"))
        folder += QLatin1Char('/') + parts.value(1);
    Place p;
    p.layer = static_cast<int>(kLayers.indexOf(folder));
    // Any path part exactly "widgets" counts, so a feature's widgets/ folder may use widget code
    // while its other folders may not.
    p.widgets = folder == QLatin1String("ui") || folder == QLatin1String("app/window") ||
                folder == QLatin1String("app/station") || parts.contains(QStringLiteral("widgets"));
    return p;
}

// "file: includes "header" (why)" for every include against the order.
QStringList violations(const QString &srcRoot)
{
    // Only quoted includes are matched; angle-bracket includes are not checked. MultilineOption
    // makes ^ match at each line start.
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+)")re"),
                                            QRegularExpression::MultilineOption);
    QStringList out;
    const QDir root(srcRoot);
    QDirIterator it(srcRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Paths are made relative to src so that placeOf sees the layer folder first.
        const QString file = root.relativeFilePath(it.next());
        const Place from = placeOf(file);
        // A file in an unlisted folder is reported once, and its includes are not examined.
        if (from.layer < 0) {
            out << file + QStringLiteral(": lies in no layer (add its folder to the order)");
            continue;
        }
        QFile f(it.filePath());
        // An unreadable file is skipped without a report.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = include.globalMatch(text); m.hasNext();) {
            const QString header = m.next().captured(1);
            if (!header.contains(QLatin1Char('/')))
                continue;  // a generated file beside the source
            const Place to = placeOf(header);
            QString why;
            // Each include gets at most one reason, tested in this order, so store/widgets
            // including app/window is reported as running up, not as widget code. Includes from
            // the same layer or a lower one pass.
            if (to.layer < 0)
                why = QStringLiteral("no such layer");
            else if (to.layer > from.layer)
                why = QStringLiteral("runs up from %1 to %2").arg(kLayers[from.layer], kLayers[to.layer]);
            else if (to.widgets && !from.widgets)
                why = QStringLiteral("widget code in the core");
            if (!why.isEmpty())
                out << QStringLiteral("%1: includes \"%2\" (%3)").arg(file, header, why);
        }
    }
    // Sorted so the result does not depend on directory iteration order and can be compared to a
    // fixed list.
    out.sort();
    return out;
}

// Below the window, terminal work waits event-driven on worker threads: it
// neither pumps the caller's events nor sleeps in a poll loop. These folders
// still hold such waits, each counted here; the count of a file may only go
// down (and must be lowered here when it does), and no other file gets one.
const QStringList kEngineFolders{QStringLiteral("link"), QStringLiteral("session"), QStringLiteral("records"),
                                 QStringLiteral("personnel_sync"), QStringLiteral("terminal_config")};
// Maps each file of the engine folders to the waits it may still hold; any file absent here is
// allowed none.
const QMap<QString, int> kPumpingWaitsLeft{
    {QStringLiteral("link/net_client_link.cpp"), 2},
    {QStringLiteral("link/serial_link.cpp"), 5},
    {QStringLiteral("link/tcp_client_link.cpp"), 4},
    {QStringLiteral("link/usb_link.cpp"), 1},
    {QStringLiteral("personnel_sync/person_transfers.cpp"), 1},
    {QStringLiteral("records/record_download.cpp"), 2},
    {QStringLiteral("records/record_maintenance.cpp"), 1},
    {QStringLiteral("session/batch_run.cpp"), 1},
    {QStringLiteral("session/terminal_session.cpp"), 1},
    {QStringLiteral("terminal_config/attendance_photos.cpp"), 2},
    {QStringLiteral("terminal_config/operation_logs.cpp"), 1},
};

// Calls that pump events or sleep, per file of the engine's folders (not
// their widgets/), comments left out.
QMap<QString, int> pumpingWaits(const QString &srcRoot)
{
    // A name counts only when followed, after optional spaces, by "(", so "waitUntilDone(" is not
    // counted while "msleep (5)" is. The word boundary still matches after "::", but not inside
    // "msleep" or "usleep".
    static const QRegularExpression call(
        QStringLiteral(R"re(\b(pumpEvents|processEvents|waitUntil|sleepMs|msleep|usleep|sleep_for|sleep)\s*\()re"));
    QMap<QString, int> found;
    const QDir root(srcRoot);
    for (const QString &folder : kEngineFolders) {
        QDirIterator it(root.filePath(folder), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = root.relativeFilePath(it.next());
            // Widgets folders are left out, because the rule covers engine code only.
            if (file.contains(QStringLiteral("/widgets/")))
                continue;
            QFile f(it.filePath());
            if (!f.open(QIODevice::ReadOnly))
                continue;
            int calls = 0;
            for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
                // Drops everything from the first "//" on; with none, indexOf gives -1 and
                // left(-1) keeps the whole line. Block comments are not removed.
                const QString code = line.left(line.indexOf(QStringLiteral("//")));
                for (auto m = call.globalMatch(code); m.hasNext(); m.next())
                    ++calls;
            }
            // Files with no calls stay out of the map, so an allowed file whose count reached zero
            // shows up only in the second pass of pumpingWaitChanges.
            if (calls > 0)
                found.insert(file, calls);
        }
    }
    return found;
}

// How the waits found differ from the allowances: a new one, or one gone (lower the count).
QStringList pumpingWaitChanges(const QMap<QString, int> &found, const QMap<QString, int> &allowed)
{
    // Makes two passes: first the files over their allowance, then the allowances above what was
    // found. A file with 4 against an allowance of 3 gives the first kind of message, and an
    // allowed file with none found gives "0 left of 1".
    QStringList out;
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        const int left = allowed.value(it.key(), 0);
        if (it.value() > left)
            out << QStringLiteral("%1: %2 event pumps or sleeps, %3 allowed: wait event-driven on a worker thread instead")
                       .arg(it.key())
                       .arg(it.value())
                       .arg(left);
    }
    for (auto it = allowed.cbegin(); it != allowed.cend(); ++it) {
        if (found.value(it.key(), 0) < it.value())
            out << QStringLiteral("%1: %2 left of %3: lower its count in kPumpingWaitsLeft")
                       .arg(it.key())
                       .arg(found.value(it.key(), 0))
                       .arg(it.value());
    }
    return out;
}

void write(const QString &path, const QByteArray &text)
{
    // Creates the parent folders first. A failed QVERIFY here returns from this helper only, but
    // the failure is still recorded for the running test.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

class TestLayers : public QObject {
    Q_OBJECT
private slots:
    void includesRunDownOnly()
    {
        // VELORA_SOURCE_DIR is a string-literal macro, so it joins with "/src" at compile time.
        const QStringList found = violations(QStringLiteral(VELORA_SOURCE_DIR "/src"));
        // All violations are joined into the failure message, so one run lists every one.
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

    void noNewEventPumpsBelowTheWindow()
    {
        const QStringList changes =
            pumpingWaitChanges(pumpingWaits(QStringLiteral(VELORA_SOURCE_DIR "/src")), kPumpingWaitsLeft);
        QVERIFY2(changes.isEmpty(), qPrintable(changes.join(QLatin1Char('\n'))));
    }

    void findsEventPumpsAndSleeps()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("src"));
        // a.cpp counts four: pumpEvents, processEvents, sleep_for and msleep. The waitUntil after
        // // is a comment.
        write(src + "/link/a.cpp", "void f() {\n    pumpEvents(); // waitUntil(x)\n    QCoreApplication::processEvents();\n"
                                   "    std::this_thread::sleep_for(1ms); QThread::msleep (5);\n}\n");
        // In b.cpp the call is commented out and waitUntil is followed by Done, so nothing counts
        // and the file is absent from found.
        write(src + "/records/b.cpp", "// pumpEvents() is gone from here\nbool waitUntilDone();\n");
        // The widgets folder is skipped, and store is not an engine folder, so c.cpp and d.cpp add
        // nothing.
        write(src + "/records/widgets/c.cpp", "void g() { pumpEvents(); }\n");
        write(src + "/store/d.cpp", "void h() { sleepMs(1); }\n");
        const QMap<QString, int> found = pumpingWaits(src);
        QCOMPARE(found, (QMap<QString, int>{{QStringLiteral("link/a.cpp"), 4}}));
        QCOMPARE(pumpingWaitChanges(found, {{QStringLiteral("link/a.cpp"), 3}, {QStringLiteral("records/b.cpp"), 1}}),
                 (QStringList{"link/a.cpp: 4 event pumps or sleeps, 3 allowed: wait event-driven on a worker thread instead",
                              "records/b.cpp: 0 left of 1: lower its count in kPumpingWaitsLeft"}));
    }

    // The check itself: what it must refuse in a small tree.
    void refusesWhatRunsAgainstTheOrder()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("src"));
        // All three pass: common is below link, link/x.h is the same layer, and moc_x.cpp has no
        // slash.
        write(src + "/link/ok.cpp", "#include \"common/clock.h\"\n#include \"link/x.h\"\n#include \"moc_x.cpp\"\n");
        write(src + "/link/up.cpp", "#include \"store/settings.h\"\n");
        write(src + "/records/core.cpp", "#include \"ui/message_box.h\"\n");
        // This file passes: a widgets folder may include ui, and records/a.h is its own layer.
        write(src + "/records/widgets/dialog.cpp", "#include \"ui/message_box.h\"\n#include \"records/a.h\"\n");
        write(src + "/store/widgets/dialog.cpp", "#include \"app/window/main_window.h\"\n");
        // placeOf gives -1 for the unlisted gadgets folder.
        write(src + "/gadgets/x.cpp", "\n");
        QCOMPARE(violations(src), (QStringList{
                                      "gadgets/x.cpp: lies in no layer (add its folder to the order)",
                                      "link/up.cpp: includes \"store/settings.h\" (runs up from link to store)",
                                      "records/core.cpp: includes \"ui/message_box.h\" (widget code in the core)",
                                      "store/widgets/dialog.cpp: includes \"app/window/main_window.h\" (runs up from "
                                      "store to app/window)",
                                  }));
    }
};

// QTEST_GUILESS_MAIN suffices, because these tests only read and write files.
QTEST_GUILESS_MAIN(TestLayers)
#include "test_layers.moc"
