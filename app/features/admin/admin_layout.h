// Pieces the administration screens lay out alike.
#pragma once

#include <QMargins>

class QVBoxLayout;
class QWidget;

namespace zumbel {

class StatePages;

// The loading placeholder of the lists: three cards, 72 high, 8 apart.
QWidget *staffListPlaceholder(QWidget *parent);

// A frameless scrolling column as the content of pages; the caller fills it.
QVBoxLayout *scrollingColumn(StatePages *pages, const QMargins &margins);

} // namespace zumbel
