#include "tcombobox.h"

#include <QLineEdit>

TComboBox::TComboBox(QWidget *parent) : QComboBox(parent) {}

void TComboBox::Configure() {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    // Enter, or the focus leaving the text, would re-announce a typed name that matches an
    // item as a pick; a typed name is already handled keystroke by keystroke, so finishing
    // the edit must not run the change again.
    QObject::disconnect(lineEdit(), &QLineEdit::returnPressed, this, nullptr);
    QObject::disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
}

void TComboBox::SetText(const QString &text) {
    setEditText(text);
}

void TComboBox::ClearItems() {
    const QString shown = currentText();
    clear();
    setEditText(shown);
}

void TComboBox::AddItem(const QString &item) {
    const QString shown = currentText();
    addItem(item);
    setEditText(shown);
}

QStringList TComboBox::Items() const {
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items << itemText(i);
    return items;
}

void TComboBox::showPopup() {
    emit DropDown();
    QComboBox::showPopup();
}
