#pragma once

#include <QDialog>
#include <QHash>
#include <QString>

#include "platform/worker.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kuvona {

// "查询服务设置": the tracking service the queries go to and the user's account with it, kept in
// service.ini. The key is typed blind and never shown again: a saved key is only said to be there,
// and an empty key box keeps it.
class ServiceWindow : public QDialog
{
    Q_OBJECT

public:
    explicit ServiceWindow(QWidget* parent = nullptr);
    ~ServiceWindow() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void providerChanged();
    void save();
    void runCheck();
    // Whether the key saved in service.ini belongs to the service chosen now.
    bool hasSavedKey() const;
    struct Entered;
    Entered entered() const;
    // False, with a box that says so, for a phone tail of fewer than four digits.
    bool phoneTailUsable(const Entered& e);

    // What the user typed for each service (by its service.ini name) while another was chosen.
    struct Typed
    {
        QString customer;
        QString key;
    };
    QHash<QString, Typed> m_typed;
    QString m_shownProvider;
    QString m_savedProvider;

    QComboBox* m_provider = nullptr;
    QLabel* m_customerLabel = nullptr;
    QLineEdit* m_customer = nullptr;
    QLineEdit* m_key = nullptr;
    QLineEdit* m_phone = nullptr;
    QPushButton* m_check = nullptr;
    std::string m_savedKey;
    WorkerId m_checkWorker = 0;
};

// Opens ServiceWindow modally; returns when it has been closed.
void showServiceWindow(QWidget* parent);

} // namespace kuvona
