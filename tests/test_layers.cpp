// The layers of src/ as folders, one direction only: a file includes headers of
// its own folder and of the folders below it, never of one above. Widgets stay
// out of the core: only ui/, the widgets/ folder of a feature and the window
// include widget code.
#include <QDir>
#include <QDirIterator>
#include <QFile>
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
    int layer = -1;
    bool widgets = false;  // may use QtWidgets
};

// Where a path below src/ ("records/widgets/x.h") sits.
Place placeOf(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    QString folder = parts.value(0);
    if (folder == QLatin1String("app"))
        folder += QLatin1Char('/') + parts.value(1);
    Place p;
    p.layer = static_cast<int>(kLayers.indexOf(folder));
    p.widgets = folder == QLatin1String("ui") || folder == QLatin1String("app/window") ||
                folder == QLatin1String("app/station") || parts.contains(QStringLiteral("widgets"));
    return p;
}

// "file: includes "header" (why)" for every include against the order.
QStringList violations(const QString &srcRoot)
{
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+)")re"),
                                            QRegularExpression::MultilineOption);
    QStringList out;
    const QDir root(srcRoot);
    QDirIterator it(srcRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = root.relativeFilePath(it.next());
        const Place from = placeOf(file);
        if (from.layer < 0) {
            out << file + QStringLiteral(": lies in no layer (add its folder to the order)");
            continue;
        }
        QFile f(it.filePath());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = include.globalMatch(text); m.hasNext();) {
            const QString header = m.next().captured(1);
            if (!header.contains(QLatin1Char('/')))
                continue;  // a generated file beside the source
            const Place to = placeOf(header);
            QString why;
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
    out.sort();
    return out;
}

void write(const QString &path, const QByteArray &text)
{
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
        const QStringList found = violations(QStringLiteral(VELORA_SOURCE_DIR "/src"));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

    // The check itself: what it must refuse in a small tree.
    void refusesWhatRunsAgainstTheOrder()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("src"));
        write(src + "/link/ok.cpp", "#include \"common/clock.h\"\n#include \"link/x.h\"\n#include \"moc_x.cpp\"\n");
        write(src + "/link/up.cpp", "#include \"store/settings.h\"\n");
        write(src + "/records/core.cpp", "#include \"ui/message_box.h\"\n");
        write(src + "/records/widgets/dialog.cpp", "#include \"ui/message_box.h\"\n#include \"records/a.h\"\n");
        write(src + "/store/widgets/dialog.cpp", "#include \"app/window/main_window.h\"\n");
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

QTEST_GUILESS_MAIN(TestLayers)
#include "test_layers.moc"
