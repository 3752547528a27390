#include "widgets/dropdowncombobox.h"

#include <QLineEdit>

DropDownComboBox::DropDownComboBox(QWidget *parent) : QComboBox(parent) {}

void DropDownComboBox::Configure() {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    // Enter, or the focus leaving the text, would re-announce a typed name that matches an
    // item as a pick; a typed name is already handled keystroke by keystroke, so finishing
    // the edit must not run the change again.
    QObject::disconnect(lineEdit(), &QLineEdit::returnPressed, this, nullptr);
    QObject::disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
}

void DropDownComboBox::SetText(const QString &text) {
    setEditText(text);
}

void DropDownComboBox::ClearItems() {
    const QString shown = currentText();
    clear();
    setEditText(shown);
}

void DropDownComboBox::AddItem(const QString &item) {
    const QString shown = currentText();
    addItem(item);
    setEditText(shown);
}

QStringList DropDownComboBox::Items() const {
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items << itemText(i);
    return items;
}

void DropDownComboBox::showPopup() {
    emit DropDown();
    QComboBox::showPopup();
}
