#include "frmMain.h"

#include "Main.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QSplashScreen>
#include <QStatusBar>
#include <QVBoxLayout>

TfrmMain::TfrmMain(TMainController& controller, QWidget* parent)
    : QMainWindow(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Zentor Billboard Generator"));

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* errorBox = new QGroupBox(tr("Last Error"), central);
    auto* errorLayout = new QVBoxLayout(errorBox);
    m_lastError = new QPlainTextEdit(errorBox);
    m_lastError->setObjectName(QStringLiteral("memLastError"));
    m_lastError->setReadOnly(true);
    m_lastError->setMaximumBlockCount(50);
    errorLayout->addWidget(m_lastError);
    layout->addWidget(errorBox);
    setCentralWidget(central);
    statusBar();
    resize(640, 400);
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::SetSplash(std::unique_ptr<QSplashScreen> splash)
{
    m_splash = std::move(splash);
}

void TfrmMain::ShowLastError(const QString& text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_lastError->setPlainText(shown);
}

void TfrmMain::FreeSplash()
{
    if (!m_splash)
        return;
    m_splash->hide();
    m_splash.reset();
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    m_controller.FormShow();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    if (m_controller.Closing()) {
        event->accept();
        return;
    }
    if (!m_controller.FormCloseQuery()) {
        event->ignore();
        return;
    }
    m_controller.FormClose();
    FreeSplash();
    event->accept();
}
