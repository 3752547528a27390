// The About window: product name and version, modeless, hidden by its OK button.
#pragma once

#include <QDialog>

#include "ui_tabout.h"

class TAboutBox : public QDialog, public Ui::TAboutBox {
    Q_OBJECT
  public:
    explicit TAboutBox(QWidget *parent = nullptr);

    void OKButtonClick();
};
