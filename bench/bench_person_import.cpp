// velora-bench-person-import: onboarding persons and loading the fingerprint
// match cache, each against a plain reference measured in the same run.
//
//   import     "persons import" of a CSV file of 1,000 persons into a fresh
//              SQLite database: every row checked (number, card, password,
//              department, taken numbers and cards) and stored with one
//              terminal permission; against a plain prepared insert of the
//              same rows and permissions, one statement after the other.
//   cache      the match cache loaded from 10,000 template files through the
//              scanner layer (the simulated scanner unpacks with the station's
//              own template reader); against reading the same files raw.
// Best of three runs each; the figures are ratios, not thresholds.

#include "simulated_scanner.h"

#include "personnel/departments.h"
#include "personnel/match_cache.h"
#include "personnel/person_import.h"
#include "personnel/template_file.h"
#include "personnel/template_path.h"
#include "store/db/schema_upgrade.h"
#include "store/db/tdm.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace velora;

namespace {

constexpr int kPersons = 1000;
constexpr int kTemplates = 10000;
constexpr int kRuns = 3;

double bestMs(const std::function<void()> &prepare, const std::function<void()> &work)
{
    double best = 1e18;
    for (int i = 0; i < kRuns; ++i) {
        prepare();
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QByteArray csv = "number,name,card,password,department\n";
    for (int i = 1; i <= kPersons; ++i)
        csv += QStringLiteral("%1,员工%1,%2,%3,销售部\n").arg(100000 + i).arg(500000 + i).arg(i % 10000).toUtf8();

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TDM> dm;
    auto freshDatabase = [&] {
        dm.reset();
        dir = std::make_unique<QTemporaryDir>();
        dm = std::make_unique<TDM>();
        dm->open(DbConnection::defaultFor(dir->path()));
        UpgradeSchema(*dm);
        DeptTree tree;
        BuildDeptTree(*dm, QStringLiteral("总公司"), &tree);
        int sales = -1;
        AddDepartment(*dm, QStringLiteral("销售部"), tree.nodes[0].deptId, &sales);
    };

    const double reference = bestMs(freshDatabase, [&] {
        for (int i = 1; i <= kPersons; ++i) {
            const QString id = QString::number(100000 + i);
            dm->run(QStringLiteral("Insert into Userinfo(Userid,Name,Cardnum,Pwd,Deptid) Values(?,?,?,?,?)"),
                    {id, QStringLiteral("员工%1").arg(i), QString::number(500000 + i), QString::number(i % 10000), 2});
            dm->run(QStringLiteral("Insert into Userpower(Userid,ClientNumber,PowerFlag) Values(?,?,0)"), {id, QStringLiteral("1")});
        }
    });
    int added = 0;
    const double import = bestMs(freshDatabase, [&] {
        added = ImportPersons(*dm, csv, 5, QStringLiteral("总公司"), {QStringLiteral("1")}).added;
    });
    dm.reset();

    QTemporaryDir templates;
    const QString folder = TemplateFolder(templates.path());
    QDir().mkpath(folder);
    QList<TemplateFileWrite> files;
    for (int i = 1; i <= kTemplates; ++i) {
        const QByteArray half = test::SimulatedScanner::featureOf(i, 50).left(169);
        files << TemplateFileWrite{TemplatePath(templates.path(), i, 1 + i % 2), half + half};
    }
    WriteTemplateFiles(files);
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.tmr")}, QDir::Files);
    qint64 bytes = 0;
    const double raw = bestMs([] {}, [&] {
        bytes = 0;
        for (const QString &name : names) {
            QFile f(QDir(folder).filePath(name));
            f.open(QIODevice::ReadOnly);
            bytes += f.read(4096).size();
        }
    });
    test::SimulatedScanner scanner;
    MatchCache cache;
    const double load = bestMs([&] { cache.clear(); }, [&] { cache.load(scanner, folder, {}, {}); });

    std::printf("import %d persons from CSV          %8.1f ms  %5.2f x reference (%d added)\n", kPersons, import,
                import / reference, added);
    std::printf("  reference: plain inserts           %8.1f ms\n", reference);
    std::printf("match cache from %d template files %8.1f ms  %5.2f x reference (%d entries)\n", kTemplates, load,
                load / raw, cache.size());
    std::printf("  reference: reading the files raw   %8.1f ms (%lld bytes)\n", raw, static_cast<long long>(bytes));
    return 0;
}
