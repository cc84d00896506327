#!/usr/bin/env bash
# The label check on a small tree: each snippet planted in a source file
# passes or fails as the table says, and a failure names the file and line.
# Usage: check_labels_test.sh <check-labels>
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

fail() {
  echo "FAIL: $*"
  failed=1
}

# expected | file | the snippet (\n between lines), planted from line 2 |
# optionally, the header planted beside it
cases=(
  'pass|app/features/a/a.cpp|auto *name = new platform::ui::TextLabel(parent);\nname->setText(stored);'
  'pass|app/features/a/a.cpp|auto *rich = new QLabel(parent);\nrich->setTextFormat(Qt::RichText);'
  'pass|shared/b.cpp|body_ = new QLabel(bubble_);\nbody_->setObjectName(x);\nbody_->setTextFormat(Qt::PlainText);'
  'pass|app/features/a/a.cpp|QLabel probe;\nprobe.setTextFormat(Qt::PlainText);'
  'pass|app/features/a/a.cpp|// a new QLabel would guess the format\nint x = 0;'
  'pass|platform/ui/text_label.cpp|class TextLabel : public QLabel {\n};'
  'fail|app/features/a/a.cpp|auto *name = new QLabel(stored, parent);\nlayout->addWidget(name);'
  'fail|platform/ui/pill.cpp|row->addWidget(new QLabel(stored));\nint x = 0;'
  'fail|shared/b.h|class Heading : public QLabel {\n};'
  'fail|runner/main.cpp|auto label = std::make_unique<QLabel>();\nint x = 0;'
  'fail|app/features/a/a.cpp|QLabel probe(stored);\nprobe.show();'
  'fail|app/features/a/a.cpp|auto *one = new QLabel(parent);\nauto *two = new QLabel(parent);\ntwo->setTextFormat(Qt::RichText);'
  # Tooltips: our own texts pass, anything else only through the kit's escaping.
  'pass|app/features/a/a.cpp|void f(const AppLocalizations &texts) {\nremove->setToolTip(texts.remove());\n}'
  'pass|app/features/a/a.cpp|const auto texts = watcher_->watch(appLocalizationsProvider);\nconst auto t = [&texts](const char *key) { return texts->text(QString::fromLatin1(key)); };\nlock->setToolTip(t("emailLockedTip"));'
  'pass|app/features/a/a.cpp|std::shared_ptr<const AppLocalizations> texts_;\nedit->setToolTip(texts_->text(QStringLiteral("editTip")));'
  'pass|platform/ui/s.cpp|if (auto *host = WindowHost::of(this))\n    clear_->setToolTip(host->texts().clear);'
  'pass|platform/ui/s.cpp|const KitTexts &kit = host->texts();\nclear_->setToolTip(kit.clear);'
  'pass|platform/desktop/d.cpp|button->setToolTip(tr("Close"));\nother->setToolTip(QStringLiteral("Download"));'
  'pass|app/features/a/a.cpp|platform::ui::setPlainToolTip(label, record.body());\nlabel->setToolTip(ui::plainToolTip(a + b));'
  'pass|app/features/a/a.cpp|const AppLocalizations &texts = *scope;\nremove->setToolTip(\n    texts.remove());'
  'fail|app/features/a/a.cpp|label->setToolTip(record.body());\nint x = 0;'
  'fail|app/features/a/a.cpp|label->setToolTip(\n    record.body());'
  'fail|shared/b.cpp|label->setToolTip(texts.remove() + name);\nint x = 0;'
  'fail|app/features/a/a.cpp|label->setToolTip(tr("By %1").arg(name));\nint x = 0;'
  'fail|app/features/a/a.cpp|label->setToolTip(texts.text(key));\nint x = 0;'
  'fail|platform/ui/p.cpp|label->setToolTip(plainToolTip(a) + b);\nint x = 0;'
  # A single text in a variable may be stored; only the localizations count as ours.
  'fail|app/features/a/a.cpp|label->setToolTip(subtitleText_);\nint x = 0;'
  'fail|app/features/a/a.cpp|label->setToolTip(text);\nint x = 0;'
  # Decided by what the text is, not by its name: typed text named t, a
  # record named t, a list named ...Texts, a field named texts.
  'fail|app/features/a/a.cpp|connect(note, &QLineEdit::textEdited, this, [this](const QString &t) { w->setToolTip(t); });\nint x = 0;'
  'fail|app/features/a/a.cpp|void show(const ChildNote &t) { w->setToolTip(t.notes()); }\nint x = 0;'
  'fail|app/features/a/a.cpp|connect(note, &QLineEdit::textEdited, this, [this](const QString &t) { QToolTip::showText(pos, t, w); });\nint x = 0;'
  'fail|app/features/a/a.cpp|const QStringList reasonTexts = reasons(); w->setToolTip(reasonTexts.first());\nint x = 0;'
  'fail|app/features/a/a.cpp|row->setWhatsThis(child.texts);\nint x = 0;'
  'fail|app/features/a/a.cpp|const auto t = [&texts](const char *key) { return texts->text(QString::fromLatin1(key)); }; w->setToolTip(t);\nint x = 0;'
  'fail|app/features/a/a.cpp|QStringList texts = notesOf(child); w->setToolTip(texts.first());\nint x = 0;'
  # The localization object a member comes from, declared in the header beside.
  'pass|app/features/a/a.cpp|(*unlink)->setToolTip(texts_.text(QStringLiteral("removeFromFamilyTip")));\nint x = 0;|const AppLocalizations &texts_;'
  'fail|app/features/a/a.cpp|(*unlink)->setToolTip(texts_.first());\nint x = 0;|const QStringList texts_;'
  # Tooltips shown by hand: the text is the second argument.
  'pass|app/features/a/a.cpp|const AppLocalizations &texts = *scope;\nQToolTip::showText(help->globalPos(), texts.remove(), this, rect);'
  'pass|app/features/a/a.cpp|QToolTip::showText(at(a, b), plainToolTip(reason), this);\nQToolTip::showText(p, QString());'
  'pass|app/features/a/a.cpp|platform::ui::showPlainToolTip(help->globalPos(), subtitleText_, this, r);\nint x = 0;'
  'fail|app/features/a/a.cpp|QToolTip::showText(help->globalPos(), subtitleText_, this, subtitle);\nint x = 0;'
  'fail|shared/b.cpp|QToolTip::showText(\n    pos, reason, this);'
  'fail|platform/ui/p.cpp|QWhatsThis::showText(pos, tr("By %1").arg(name));\nint x = 0;'
  # "What's This?" help guesses the format as a tooltip does.
  'pass|app/features/a/a.cpp|const auto t = [&texts](const char *key) { return texts.text(QString::fromLatin1(key)); };\nbutton->setWhatsThis(t("saveHelp"));\nrow->setWhatsThis(ui::plainToolTip(note));|const AppLocalizations &texts;'
  'fail|app/features/a/a.cpp|row->setWhatsThis(child.notes());\nint x = 0;'
  # A tab's tooltip: the text is the last argument.
  'pass|app/features/a/a.cpp|void f(const AppLocalizations &texts) {\ntabs->setTabToolTip(1, texts.remove());\ntabs->setTabToolTip(0, ui::plainToolTip(child.fullName()));\n}'
  'fail|app/features/a/a.cpp|tabs->setTabToolTip(0, child.fullName());\nint x = 0;'
  # An item model's tooltip role: set with the role, or answered for it.
  'pass|app/features/a/a.cpp|void f(const AppLocalizations &texts) {\nmodel->setData(index, texts.remove(), Qt::ToolTipRole);\nitem->setData(Qt::ToolTipRole, plainToolTip(row.note));\n}'
  'pass|app/features/a/a.cpp|if (role == Qt::ToolTipRole)\n    return plainToolTip(row.note);\nreturn QVariant();'
  'fail|app/features/a/a.cpp|model->setData(index, child.fullName(), Qt::ToolTipRole);\nint x = 0;'
  'fail|app/features/a/a.cpp|item->setData(Qt::ToolTipRole, child.fullName());\nint x = 0;'
  'fail|app/features/a/a.cpp|combo->setItemData(i, row.note, Qt::ToolTipRole);\nint x = 0;'
  'fail|app/features/a/a.cpp|case Qt::ToolTipRole:\n    return row.note;'
  'fail|app/features/a/a.cpp|switch (role) { case Qt::DisplayRole: case Qt::ToolTipRole:\n    return row.name; }'
  'fail|app/features/a/a.cpp|if (Qt::ToolTipRole == role)\n    return row.name;'
  'fail|app/features/a/a.cpp|item->setData(0, Qt::WhatsThisRole, child.notes());\nint x = 0;'
  # The role ruled out first: the text is what is returned after it.
  'fail|app/features/a/a.cpp|if (role != Qt::ToolTipRole)\n    return {};\nreturn row.note;'
  'fail|app/features/a/a.cpp|if (Qt::ToolTipRole != role) {\n    return QVariant();\n}\nreturn row.note;'
  'pass|app/features/a/a.cpp|if (role != Qt::ToolTipRole)\n    return {};\nreturn plainToolTip(row.note);'
  # A role map: an entry in braces, or one assigned by its role.
  'fail|app/features/a/a.cpp|const QMap<int, QVariant> roles{{Qt::ToolTipRole, child.fullName()}};\nmodel->setItemData(index, roles);'
  'fail|app/features/a/a.cpp|model->setItemData(index, {{Qt::DisplayRole, a}, {Qt::ToolTipRole, child.fullName()}});\nint x = 0;'
  'pass|app/features/a/a.cpp|model->setItemData(index, {{Qt::ToolTipRole, plainToolTip(child.fullName())}, {Qt::DisplayRole, a}});\nint x = 0;'
  'fail|app/features/a/a.cpp|roles[Qt::ToolTipRole] = child.fullName();\nint x = 0;'
  'pass|app/features/a/a.cpp|roles[Qt::WhatsThisRole] = plainToolTip(child.notes());\nint x = 0;'
  # A status bar draws its tip as written: fixed texts only, never escaped markup.
  'pass|app/features/a/a.cpp|action->setStatusTip(tr("Saves the log"));\nint x = 0;'
  'fail|app/features/a/a.cpp|action->setStatusTip(child.fullName());\nint x = 0;'
  'fail|app/features/a/a.cpp|action->setStatusTip(plainToolTip(child.fullName()));\nint x = 0;'
  # The application's words come from its language files, in the language shown.
  'fail|app/features/a/a.cpp|signUp_->setText(QStringLiteral("Sign up"));\nint x = 0;'
  'fail|app/features/a/a.cpp|auto *title = new platform::ui::TextLabel(QStringLiteral("School Details"), card);\nint x = 0;'
  'fail|app/features/a/a.cpp|host->showMessage(platform::ui::MessageBarRequest(tr("Saved")));\nint x = 0;'
  'fail|app/data/models/m.cpp|return rest == 0 ? QStringLiteral("%1y").arg(years) : QStringLiteral("%1y %2m").arg(years).arg(rest);\nint x = 0;'
  'pass|app/features/a/a.cpp|label->setText(texts->text(QStringLiteral("signUp")));\nlabel->setText(QStringLiteral("R%1").arg(amount));'
  'pass|app/features/a/a.cpp|badge->setText(QStringLiteral("<span style=\\"font-family:%1;\\">warning</span> <b>%2</b>").arg(f, t));\nint x = 0;'
  'pass|app/features/a/a.cpp|icon->setText(QStringLiteral("<span style=\\"font-family:%1; "\n                            "font-size:14px;\\">warning</span>").arg(f));'
  'pass|app/features/a/a.cpp|chip->setObjectName(QStringLiteral("attendance%1Count").arg(name));\nchip->setStyleSheet(QStringLiteral("font-size: %1px;").arg(size));'
  'pass|app/features/a/a.cpp|const QString name = QStringLiteral("attendance%1Count").arg(kind);\nchip->setObjectName(name);'
  'pass|app/features/a/a.cpp|// The product name: the same in every language.\nbrand->setText(QStringLiteral("Zumbel"));'
  'pass|platform/ui/k.cpp|button->setText(QStringLiteral("Close"));\nint x = 0;'
  # Widgets that read "&" as a shortcut mark take their texts through the kit.
  'pass|app/features/a/a.cpp|auto *save = new QPushButton(parent);\nplatform::ui::setButtonText(save, texts->text(QStringLiteral("save")));'
  'pass|app/features/a/a.cpp|tabs_->addTab(QString());\nplatform::ui::setTabText(tabs_, 0, child.fullName());'
  'pass|app/features/a/a.cpp|save_->setText(QString());\nedit_->setText({});|QPushButton *save_;\nQAction *edit_;'
  'pass|app/features/a/a.cpp|auto *save = new QPushButton(this);\nauto *menu = new QMenu(save);'
  'pass|app/features/a/a.cpp|auto *view = new QPushButton(KitIcons::icon(name), QString(), parent);\nint x = 0;'
  'pass|app/features/a/a.cpp|name_->setText(child.fullName());\ncard_->setTitle(t("details"));|QLabel *name_;\nSectionCard *card_;'
  'pass|app/features/a/a.cpp|field_->addAction(KitIcons::icon(name), QLineEdit::LeadingPosition);\nmenu_->addAction(edit_);|QLineEdit *field_;\nQMenu *menu_;\nQAction *edit_;'
  'pass|app/features/a/a.cpp|void Banner::setText(const QString &text)\n{ text_->setText(text); }|class Banner : public QFrame {\n    QLabel *text_;\n};'
  'pass|app/features/a/a.cpp|label->setBuddy(field);\nplatform::ui::setBuddyLabelText(label, t("name"));'
  'pass|platform/ui/mnemonic_texts.cpp|void f(QAbstractButton *button) { button->setText(text); }\nint x = 0;'
  # A name is what its last declaration before the use says.
  'pass|app/features/a/a.cpp|void f() { auto *b = new QPushButton(this); }\nvoid g() { QLabel *b = label(); b->setText(name); }'
  'fail|app/features/a/a.cpp|save_->setText(texts->text(QStringLiteral("save")));\nint x = 0;|QPushButton *save_ = nullptr;'
  'fail|app/features/a/a.cpp|auto *chip = new QToolButton(parent); chip->setText(child.fullName());\nint x = 0;'
  'fail|app/features/a/a.cpp|chips_[i]->setText(name);\nint x = 0;|QList<QRadioButton *> chips_;'
  'fail|app/features/a/a.cpp|window->findChild<QCheckBox *>(QStringLiteral("consent"))->setText(t("consent"));\nint x = 0;'
  'fail|app/features/a/a.cpp|edit_->setText(texts.text(QStringLiteral("edit")));\nint x = 0;|QAction *edit_;'
  # Our own buttons count as what they derive from, however far down.
  'fail|app/features/a/a.cpp|next_->setText(label);\nint x = 0;|class NavButton : public QPushButton {\n};\nclass DayButton : public NavButton {\n};\nDayButton *next_;'
  'fail|app/features/a/a.cpp|void NavButton::setLabel(const QString &label) { setText(label); }\nint x = 0;|class NavButton : public QPushButton {\n};'
  'fail|app/features/a/a.cpp|void NavButton::relabel() { QPushButton::setText(label_); }\nint x = 0;|class NavButton : public QPushButton {\n};'
  # Tabs, menus, group boxes, button boxes and labels with a buddy.
  'fail|app/features/a/a.cpp|tabs_->setTabText(0, texts->text(QStringLiteral("details")));\nint x = 0;'
  'fail|app/features/a/a.cpp|tabs->addTab(page, child.fullName());\nint x = 0;'
  'fail|app/features/a/a.cpp|QAction *edit = menu_->addAction(texts->text(QStringLiteral("edit")));\nint x = 0;|QMenu *menu_;'
  'fail|app/features/a/a.cpp|void f(const QString &label) { menu_->addAction(KitIcons::icon(name), label); }\nint x = 0;|QMenu *menu_;'
  'fail|app/features/a/a.cpp|menu_->setTitle(child.fullName());\nint x = 0;|QMenu *menu_;'
  'fail|app/features/a/a.cpp|box_->setTitle(t("details"));\nint x = 0;|QGroupBox *box_;'
  'fail|platform/desktop/d.cpp|buttons_->addButton(QStringLiteral("Download"), QDialogButtonBox::AcceptRole);\nint x = 0;|QDialogButtonBox *buttons_;'
  'fail|app/features/a/a.cpp|name->setBuddy(field); name->setText(child.fullName());\nint x = 0;'
  # Qt's widgets made with their text.
  'fail|app/features/a/a.cpp|auto *save = new QPushButton(texts->text(QStringLiteral("save")), parent);\nint x = 0;'
  'fail|app/features/a/a.cpp|auto *view = new QPushButton(KitIcons::icon(name), texts.text(QStringLiteral("view")), parent);\nint x = 0;'
  'fail|app/features/a/a.cpp|QCheckBox consent(child.fullName(), this);\nint x = 0;'
  'fail|app/features/a/a.cpp|auto action = std::make_unique<QAction>(t("edit"), this);\nint x = 0;'
  'fail|app/features/a/a.cpp|auto *menu = new QMenu(texts->text(QStringLiteral("more")));\nint x = 0;'
  'fail|app/features/a/a.cpp|Nav::Nav(const QString &label, QWidget *parent) : QPushButton(label, parent)\n{\n}'
)
# A tree per case, all checked by one interpreter (starting one per case was
# most of this test's time).
trees=()
for i in "${!cases[@]}"; do
  IFS='|' read -r expected file snippet header <<<"${cases[$i]}"
  tree="$work/tree$i"
  mkdir -p "$tree/$(dirname "$file")"
  printf '// a source file\n%b\n' "$snippet" >"$tree/$file"
  [ -z "$header" ] || printf '// the header beside it\n%b\n' "$header" >"$tree/${file%.*}.h"
  trees+=("$tree")
done
python3 "$(dirname "$0")/run_on_each.py" "$check" "${trees[@]}"
for i in "${!cases[@]}"; do
  IFS='|' read -r expected file snippet header <<<"${cases[$i]}"
  out=$(cat "$work/tree$i.out")
  if [ "$(cat "$work/tree$i.rc")" -eq 0 ]; then
    [ "$expected" = pass ] || fail "$file: '$snippet' passed"
  elif [ "$expected" = pass ]; then
    fail "$file: '$snippet' failed: $out"
  elif [[ "$snippet" == *'two = new QLabel'* ]]; then
    # The unset one of two labels is named, the other is not.
    grep -q "^$file:2: " <<<"$out" || fail "$file: first label not reported: $out"
    ! grep -q "^$file:3: " <<<"$out" || fail "$file: second label reported: $out"
  elif ! grep -q "^$file:2: " <<<"$out"; then
    fail "$file: '$snippet' not reported at $file:2: $out"
  fi
done
[ "$failed" -eq 0 ] && echo "check-labels: all cases as expected"
exit "$failed"
