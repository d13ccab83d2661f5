/*
 * Builds the four in-memory tables of the data module, each from its field list and its index
 * list. The small helpers fix the table shapes. Every table starts with the auto-numbered Lsh
 * field. Text fields carry the length their values are cut to, and integer fields carry no size.
 */
#include "store/db/mem_record_sets.h"

namespace velora {

namespace {

using Field = MemTable::Field;
using Type = MemTable::FieldType;

Field lsh() { return {QStringLiteral("Lsh"), Type::AutoInc, 0}; }
Field text(const char *name, int size) { return {QString::fromLatin1(name), Type::Text, size}; }
Field integer(const char *name) { return {QString::fromLatin1(name), Type::Integer, 0}; }

QList<MemTable::Index> indexes(const char *primaryKeyField)
{
    // Every table gets PKey on Lsh. A null field name, which MemAttPic passes, leaves PrimaryKey
    // out, so a find by PrimaryKey on that table returns nothing.
    QList<MemTable::Index> list{{QStringLiteral("PKey"), QStringLiteral("Lsh")}};
    if (primaryKeyField)
        list.append({QStringLiteral("PrimaryKey"), QString::fromLatin1(primaryKeyField)});
    return list;
}

} // namespace

std::unique_ptr<MemTable> createMemUser()
{
    // The text sizes cut values on append and on edit. For example, a 12-character Upwd keeps only
    // its first 10 characters.
    return std::make_unique<MemTable>(
        QStringLiteral("MemUser"),
        QList<Field>{lsh(), text("Ucode", 20), text("Uname", 64), text("Upwd", 10), text("UCardNo", 10),
                     integer("UAuth"), integer("Udept"), integer("Ugroup"), integer("Uattmode"), integer("UFP1"),
                     integer("UFP2")},
        indexes("Ucode"));
}

std::unique_ptr<MemTable> createMemRecord()
{
    // Udate holds 19 characters, the length of a "yyyy-MM-dd HH:mm:ss" text.
    return std::make_unique<MemTable>(
        QStringLiteral("MemRecord"),
        QList<Field>{lsh(), text("Ucode", 20), text("Uname", 64), text("Udept", 50), text("Uduty", 50),
                     text("Udate", 19), text("UStatusChar", 2), text("UStatusText", 50), integer("UAttFlag"),
                     text("UAttFlagName", 50), integer("UWorktype"), text("Sensorid", 10), text("SensorNumber", 20),
                     text("SensorName", 50)},
        indexes("Ucode"));
}

std::unique_ptr<MemTable> createMemMessage()
{
    // The message dates are cut to 10 characters, the length of a "yyyy-MM-dd" text.
    return std::make_unique<MemTable>(
        QStringLiteral("MemMessage"),
        QList<Field>{lsh(), text("Udept", 50), text("Ucode", 20), text("Uname", 64), integer("Message_id"),
                     text("Message_Flag", 20), text("Message_SDate", 10), text("Message_EDate", 10),
                     text("Message_Text", 48)},
        indexes("Message_id"));
}

std::unique_ptr<MemTable> createMemAttPic()
{
    return std::make_unique<MemTable>(
        QStringLiteral("MemAttPic"),
        QList<Field>{lsh(), text("Udept", 50), text("Ucode", 20), text("Uname", 64), text("Utime", 19),
                     text("USecond", 10)},
        indexes(nullptr));
}

} // namespace velora
