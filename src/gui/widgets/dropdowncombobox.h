// The combo box of the window: editable, no auto-completion, no item insertion, and a
// DropDown signal that fires before the list opens. Setting its text or its items from code
// emits nothing the window listens to, and replacing the items keeps the text shown.
#pragma once

#include <QComboBox>
#include <QStringList>

class DropDownComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit DropDownComboBox(QWidget *parent = nullptr);

    // Finishes the set-up once the form has made the box editable.
    void Configure();

    QString Text() const { return currentText(); }
    void SetText(const QString &text);
    void ClearItems();
    void AddItem(const QString &item);
    QStringList Items() const;

    void showPopup() override;

  signals:
    void DropDown();
};
