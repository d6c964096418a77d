#pragma once

#include "app/design_system/overlay_host.h"

#include <QDate>
#include <QTime>
#include <functional>
#include <optional>

class QPalette;

namespace kv {

struct KvTokens;

// The picker colours (with kvPalette): accent selection, background surfaces, accent OK/Cancel.
QString kvPickerStyleSheet(const KvTokens& tokens);

// The date picker over context: dates from first to last, initial selected, helpText as heading.
// builder, when given, receives the themed picker and returns what is shown.
OverlayRoute* makeKvDatePickerRoute(const QWidget* context, QDate initial, QDate first, QDate last,
                                    std::optional<QString> helpText = {},
                                    std::function<QWidget*(QWidget*)> builder = {});
QCoro::Task<std::optional<QDate>> showKvDatePicker(const QWidget* context, QDate initial, QDate first, QDate last,
                                                   std::optional<QString> helpText = {},
                                                   std::function<QWidget*(QWidget*)> builder = {});
OverlayRoute* makeKvTimePickerRoute(const QWidget* context, QTime initial);
QCoro::Task<std::optional<QTime>> showKvTimePicker(const QWidget* context, QTime initial);

namespace AdaptiveDatePicker {
QCoro::Task<std::optional<QDate>> show(const QWidget* context, QDate initial, QDate first, QDate last);
}

} // namespace kv
