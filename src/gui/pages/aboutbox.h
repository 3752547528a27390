// The About window: product name and version, modeless, hidden by its OK button.
#pragma once

#include <QDialog>

#include "ui_aboutbox.h"

class AboutBox : public QDialog, public Ui::AboutBox {
    Q_OBJECT
  public:
    explicit AboutBox(QWidget *parent = nullptr);

    void OKButtonClick();
};
