#include "frmMain.h"

#include "Main.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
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

    auto* status = new QGroupBox(tr("Now Playing"), central);
    auto* form = new QFormLayout(status);
    const auto field = [&](const QString& caption, const char* name) {
        auto* label = new QLabel(status);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(caption, label);
        return label;
    };
    m_cart = field(tr("Cart:"), "lblCart");
    m_category = field(tr("Category:"), "lblCategory");
    m_title = field(tr("Title:"), "lblTitle");
    m_artist = field(tr("Artist:"), "lblArtist");
    m_lastPostTime = field(tr("Last Post:"), "lblLastPostTime");
    layout->addWidget(status);

    auto* postBox = new QGroupBox(tr("Last Posted Text"), central);
    auto* postLayout = new QVBoxLayout(postBox);
    m_lastPost = new QPlainTextEdit(postBox);
    m_lastPost->setObjectName(QStringLiteral("memLastPost"));
    m_lastPost->setReadOnly(true);
    postLayout->addWidget(m_lastPost);
    layout->addWidget(postBox);

    auto* rdsBox = new QGroupBox(tr("Last RDS Message"), central);
    auto* rdsLayout = new QVBoxLayout(rdsBox);
    m_lastRds = new QPlainTextEdit(rdsBox);
    m_lastRds->setObjectName(QStringLiteral("memLastRds"));
    m_lastRds->setReadOnly(true);
    rdsLayout->addWidget(m_lastRds);
    layout->addWidget(rdsBox);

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
    resize(640, 560);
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

void TfrmMain::ShowNowPlaying(const QString& cart, const QString& category, const QString& title,
                              const QString& artist)
{
    m_cart->setText(cart);
    m_category->setText(category);
    m_title->setText(title);
    m_artist->setText(artist);
}

void TfrmMain::ShowLastPost(const QDateTime& when, const QString& text)
{
    m_lastPostTime->setText(QLocale().toString(when, QLocale::ShortFormat));
    m_lastPost->setPlainText(text);
}

void TfrmMain::ShowLastRds(const QString& text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_lastRds->setPlainText(shown);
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
