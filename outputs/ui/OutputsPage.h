#pragma once

#include "OutputSettings.h"

#include <QWidget>

#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;

// The "Outputs" page of the preferences: the [OutputN] sections listed, added, edited and
// removed. Nothing is written until Save.
class TOutputsPage final : public QWidget
{
    Q_OBJECT

public:
    explicit TOutputsPage(QWidget* parent = nullptr);

    void Load(const TIniEditor& ini, const OutputSettings::TPasswordCodec& unstore);
    // Writes every target and erases the sections of removed ones.
    bool Save(const TIniEditor& ini, const OutputSettings::TPasswordCodec& store);
    // The first enabled target that cannot be used, as a warning; empty when all can.
    QString Problem() const;
    const std::vector<TOutputTarget>& Targets() const { return m_targets; }
    void AddTarget(TOutputKind kind);
    void RemoveSelected();
    void Select(int row);

signals:
    void Changed();

private:
    void ShowTarget();
    void TakeEdits();
    void RefillList();
    void ApplyKind();

    std::vector<TOutputTarget> m_targets;
    std::vector<int> m_removed;
    int m_current = -1;
    bool m_filling = false;

    QListWidget* m_list = nullptr;
    QPushButton* m_remove = nullptr;
    QWidget* m_editor = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_kind = nullptr;
    QCheckBox* m_enabled = nullptr;
    QCheckBox* m_musicOnly = nullptr;
    QLineEdit* m_categories = nullptr;
    QSpinBox* m_delay = nullptr;
    QLineEdit* m_template = nullptr;
    QLineEdit* m_altTemplate = nullptr;
    QLineEdit* m_expiry = nullptr;
    QSpinBox* m_timeout = nullptr;
    QSpinBox* m_retries = nullptr;
    QCheckBox* m_verifyTls = nullptr;
    QStackedWidget* m_kindPages = nullptr;
    // Webhook
    QComboBox* m_method = nullptr;
    QLineEdit* m_url = nullptr;
    QLineEdit* m_contentType = nullptr;
    QPlainTextEdit* m_headers = nullptr;
    // Icecast and Shoutcast
    QLineEdit* m_host = nullptr;
    QSpinBox* m_port = nullptr;
    QCheckBox* m_secure = nullptr;
    QLineEdit* m_mount = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QComboBox* m_version = nullptr;
    QSpinBox* m_sid = nullptr;
    QComboBox* m_charset = nullptr;
};
