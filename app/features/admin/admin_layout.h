// Pieces the administration screens lay out alike.
#pragma once

#include <QCoroTask>
#include <QMargins>
#include <QString>
#include <functional>

class QVBoxLayout;
class QWidget;

namespace zumbel {

class StatePages;

// The loading placeholder of the lists: three cards, 72 high, 8 apart.
QWidget *staffListPlaceholder(QWidget *parent);

// A frameless scrolling column as the content of pages; the caller fills it.
// With onRefresh the column pulls to refresh (the pull named pullName).
QVBoxLayout *scrollingColumn(StatePages *pages, const QMargins &margins,
                             std::function<QCoro::Task<void>()> onRefresh = {}, const QString &pullName = {});

} // namespace zumbel
