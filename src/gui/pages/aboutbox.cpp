#include "pages/aboutbox.h"

#include <QGuiApplication>
#include <QScreen>

#include "fonts.h"

AboutBox::AboutBox(QWidget *parent) : QDialog(parent) {
    setupUi(this);
    setFont(WindowFont());
    ProductName->setFont(CenturyFont(16, true));
    Label1->setFont(CenturyFont(12));
    Label2->setFont(CenturyFont(12));
    QPalette white = Panel2->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel2->setPalette(white);
    Panel2->setAutoFillBackground(true);
    setFixedSize(296, 129);
    setModal(false);
    // The program ends with the main window; an About window left open must not keep it alive.
    setAttribute(Qt::WA_QuitOnClose, false);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    // Centred on the screen when created; the Version command moves it over the main window.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void AboutBox::OKButtonClick() {
    hide();
}
