/*
 * Checks the in-memory record sets that the data module hands out: their column headers, appending
 * rows with a running "Lsh" number, lookup through named indexes, clearing and stable sorting.
 * Each test builds its own set from a fresh TDM or a create function, so no rows carry over from
 * one test to the next.
 */
#include "store/db/mem_record_sets.h"
#include "store/db/tdm.h"

#include <QSignalSpy>
#include <QTest>

using namespace velora;

class TestMemTable : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a table name with its headers in column order. The test finds the set by
    // tableName, so the row's "table" value must match that name exactly.
    void recordSetsHaveTheirFields_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("MemUser") << "MemUser"
                                 << QStringList{"Lsh", "Ucode", "Uname", "Upwd", "UCardNo", "UAuth", "Udept", "Ugroup",
                                                "Uattmode", "UFP1", "UFP2"};
        QTest::newRow("MemRecord") << "MemRecord"
                                   << QStringList{"Lsh", "Ucode", "Uname", "Udept", "Uduty", "Udate", "UStatusChar",
                                                  "UStatusText", "UAttFlag", "UAttFlagName", "UWorktype", "Sensorid",
                                                  "SensorNumber", "SensorName"};
        QTest::newRow("MemMessage") << "MemMessage"
                                    << QStringList{"Lsh", "Udept", "Ucode", "Uname", "Message_id", "Message_Flag",
                                                   "Message_SDate", "Message_EDate", "Message_Text"};
        QTest::newRow("MemAttPic") << "MemAttPic" << QStringList{"Lsh", "Udept", "Ucode", "Uname", "Utime", "USecond"};
    }

    void recordSetsHaveTheirFields()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, fields);
        TDM dm;
        // Sets are matched by tableName rather than by row position. A name that matches none of
        // the four falls through to QFAIL.
        MemTable *sets[] = {&dm.MemUser(), &dm.MemRecord(), &dm.MemMessage(), &dm.MemAttPic()};
        for (MemTable *set : sets) {
            if (set->tableName() != table)
                continue;
            QStringList headers;
            // Headers are read through the model's horizontal headerData, so the comparison checks
            // both the names and their order.
            for (int c = 0; c < set->columnCount(); ++c)
                headers << set->headerData(c, Qt::Horizontal).toString();
            QCOMPARE(headers, fields);
            return;
        }
        QFAIL("no such record set");
    }

    void rowsAreNumberedAndFoundByNonUniqueIndex()
    {
        auto memRecord = createMemRecord();
        QSignalSpy inserted(memRecord.get(), &QAbstractItemModel::rowsInserted);
        // append returns the new row's index: 0, 1, then 2. The third row spells the field "ucode"
        // in lower case and is still indexed under "1001", so field names are matched without
        // regard to case.
        QCOMPARE(memRecord->append({{"Ucode", "1001"}, {"Uname", "Li"}, {"UAttFlag", 1}}), 0);
        QCOMPARE(memRecord->append({{"Ucode", "1002"}}), 1);
        QCOMPARE(memRecord->append({{"ucode", "1001"}, {"UStatusChar", "IOX"}}), 2);
        QCOMPARE(inserted.count(), 3);
        QCOMPARE(memRecord->rowCount(), 3);

        // Lsh runs from 1, one above the row index: row 2 gets 3.
        QCOMPARE(memRecord->value(2, "Lsh").toInt(), 3);
        // "PrimaryKey" is not unique here. Both rows with Ucode 1001 come back in row order, while
        // "PKey" finds row 1 by its Lsh of 2.
        QCOMPARE(memRecord->find("PrimaryKey", "1001"), (QList<int>{0, 2}));
        QCOMPARE(memRecord->find("PKey", 2), QList<int>{1});
        QVERIFY(memRecord->find("PrimaryKey", "404").isEmpty());
        // Texts are kept to their size; fields not given stay empty.
        QCOMPARE(memRecord->value(2, "UStatusChar").toString(), QStringLiteral("IO"));
        // Row 1 was given only Ucode, so its Uname reads back as a null QVariant rather than an
        // empty string.
        QVERIFY(memRecord->value(1, "Uname").isNull());
        // data() on a model index returns the same value that value() gives by field name.
        QCOMPARE(memRecord->data(memRecord->index(0, memRecord->fieldIndex("Uname"))).toString(), QStringLiteral("Li"));

        // setValue keeps the index up to date: once row 1 becomes 1001, the lookup returns all
        // three rows.
        QVERIFY(memRecord->setValue(1, "Ucode", "1001"));
        QCOMPARE(memRecord->find("PrimaryKey", "1001"), (QList<int>{0, 1, 2}));
        // Lsh cannot be overwritten, so setValue returns false.
        QVERIFY(!memRecord->setValue(1, "Lsh", 9));
        // An unknown field makes append fail with -1 and adds no row, so the count stays at 3.
        QCOMPARE(memRecord->append({{"NoSuchField", 1}}), -1);
        QCOMPARE(memRecord->rowCount(), 3);
    }

    // clear resets the numbering. The next row is row 0 with Lsh 1, not Lsh 3.
    void clearedTableNumbersAgainFromOne()
    {
        auto memUser = createMemUser();
        memUser->append({{"Ucode", "1"}});
        memUser->append({{"Ucode", "2"}});
        memUser->clear();
        QCOMPARE(memUser->rowCount(), 0);
        QCOMPARE(memUser->append({{"Ucode", "3"}}), 0);
        QCOMPARE(memUser->value(0, "Lsh").toInt(), 1);
    }

    // Ids 12, 3, 12 and 7 get Lsh 1 to 4. Sorting by PrimaryKey gives 3/2, 7/4, 12/1, 12/3, so the
    // two 12s keep the order they were added in. find then reports their new positions, 2 and 3.
    // On MemAttPic, sortByIndex with this name returns false.
    void sortedByIndexKeepsEqualKeysInOrder()
    {
        auto memMessage = createMemMessage();
        for (int id : {12, 3, 12, 7})
            memMessage->append({{"Message_id", id}, {"Message_Text", QString::number(id)}});
        QVERIFY(memMessage->sortByIndex("PrimaryKey"));
        QStringList order;
        for (int row = 0; row < memMessage->rowCount(); ++row)
            order << memMessage->value(row, "Message_id").toString() + "/" + memMessage->value(row, "Lsh").toString();
        QCOMPARE(order, (QStringList{"3/2", "7/4", "12/1", "12/3"}));
        QCOMPARE(memMessage->find("PrimaryKey", 12), (QList<int>{2, 3}));
        QVERIFY(!createMemAttPic()->sortByIndex("PrimaryKey"));
    }
};

QTEST_GUILESS_MAIN(TestMemTable)
#include "test_mem_table.moc"
