/*
 * Turns notification rows into objects and back, with hashing and text output for both the
 * notification and its nested type. Reading is strict about the id, title, message, date and type,
 * and throws RowFormatException when one cannot be used; the remaining fields are optional.
 * Writing nests the type's own map under "notification_type".
 */
#include "app/models/notification_model.h"

#include "app/models/record_support.h"

namespace kv {

// Both fields are required, so an incomplete type fails instead of giving a half-filled one.
NotificationType NotificationType::fromMap(const Json& row) {
    return {row::reqString(row, "value"), row::reqString(row, "title")};
}

Json NotificationType::toMap() const {
    Json j = Json::object();
    j["value"] = value;
    j["title"] = title;
    return j;
}

QString NotificationType::toJson() const { return jsonText(toMap()); }
size_t NotificationType::hashCode() const { return rec::hashAll(value, title); }

QString NotificationType::toString() const {
    return QStringLiteral("NotificationType(value: ") + value + QStringLiteral(", title: ") + title + QLatin1Char(')');
}

NotificationModel NotificationModel::fromMap(const Json& row) {
    NotificationModel n;
    n.id = row::reqString(row, "id");
    n.title = row::reqString(row, "title");
    n.message = row::reqString(row, "message");
    n.read = row::optBool(row, "read");
    n.data = row::optString(row, "data");
    // A missing date reads as empty text, which is no time.
    const QString date = rec::idText(row, "date");
    const auto parsed = DateTime::tryParse(date);
    // The message includes the text that failed to parse, which is empty when the date was
    // missing.
    if (!parsed) throw RowFormatException("date", "Invalid date format: " + date.toStdString());
    n.date = *parsed;
    n.topic = row::optString(row, "topic");
    n.userId = row::optString(row, "userId");
    const Json* type = row::optObject(row, "notification_type");
    // The type is a required object, so its absence is an error even though the lookup itself is
    // optional.
    if (!type) throw RowFormatException("notification_type", "required value is missing");
    try {
        n.type = NotificationType::fromMap(*type);
    } catch (const RowFormatException& e) {
        // Passes on the outer key with the inner error, so that the failure can be placed inside
        // the nested type.
        rec::rethrowNested("notification_type", e);
    }
    return n;
}

Json NotificationModel::toMap() const {
    Json j = Json::object();
    j["id"] = id;
    j["title"] = title;
    j["message"] = message;
    // Unset optional fields are written as null, so the set of keys is the same for every
    // notification.
    j["read"] = row::opt(read);
    j["data"] = row::opt(data);
    // Written as a number of milliseconds, not as date text.
    j["date"] = date.millisecondsSinceEpoch();
    j["topic"] = row::opt(topic);
    j["userId"] = row::opt(userId);
    j["notification_type"] = type.toMap();
    return j;
}

QString NotificationModel::toJson() const { return jsonText(toMap()); }

// The nested type is part of the hash, so a change in its value or title alters this one too.
size_t NotificationModel::hashCode() const {
    return rec::hashAll(id, title, message, read, data, date, topic, userId, type);
}

QString NotificationModel::toString() const {
    return rec::FieldText("NotificationModel")
        .add("id", id)
        .add("title", title)
        .add("message", message)
        .add("read", read)
        .add("data", data)
        .add("date", date)
        .add("topic", topic)
        .add("userId", userId)
        .add("type", type)
        .str();
}

} // namespace kv
