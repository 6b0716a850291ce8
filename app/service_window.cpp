#include "app/service_window.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include "common/gbk.h"
#include "platform/message_box.h"
#include "platform/program_dir.h"
#include "platform/ui_text.h"
#include "platform/window_place.h"
#include "query/provider.h"
#include "query/service_check.h"
#include "settings/service_settings.h"

namespace kuvona {
namespace {

std::string settingsPath()
{
    return programFile(kServiceSettingsFile);
}

} // namespace

struct ServiceWindow::Entered
{
    ProviderAccount account;
    ServiceSettings settings;
};

ServiceWindow::ServiceWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(uiText("ServiceWindow"));
    setWindowTitle(uiText("查询服务设置"));

    m_provider = new QComboBox(this);
    m_provider->setObjectName(uiText("服务"));
    for (ProviderKind kind : kAllProviders)
        m_provider->addItem(toQString(providerDisplayName(kind)),
                            QString::fromLatin1(providerKey(kind).data(), providerKey(kind).size()));
    m_customerLabel = new QLabel(this);
    m_customer = new QLineEdit(this);
    m_customer->setObjectName(uiText("客户编号"));
    m_key = new QLineEdit(this);
    m_key->setObjectName(uiText("密钥"));
    // Typed blind; a key once saved never comes back into the box.
    m_key->setEchoMode(QLineEdit::Password);
    m_phone = new QLineEdit(this);
    m_phone->setObjectName(uiText("手机后四位"));
    m_phone->setValidator(new QRegularExpressionValidator(QRegularExpression(uiText("[0-9]{0,4}")), m_phone));

    auto* form = new QFormLayout;
    form->addRow(uiText("查询服务："), m_provider);
    form->addRow(m_customerLabel, m_customer);
    form->addRow(uiText("密钥："), m_key);
    form->addRow(uiText("手机后四位："), m_phone);

    auto* hint = new QLabel(uiText("顺丰、中通等快递公司查询时需要收件人或寄件人手机号的后四位。\n"
                                   "密钥保存在数据文件夹的 service.ini 中，只有你能读取。"),
                            this);
    hint->setWordWrap(true);

    m_check = new QPushButton(uiText("测试"), this);
    m_check->setObjectName(uiText("测试"));
    auto* ok = new QPushButton(uiText("确定"), this);
    ok->setObjectName(uiText("确定"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(uiText("取消"), this);
    cancel->setObjectName(uiText("取消"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_check);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addLayout(buttons);
    setFixedWidth(420);

    const ServiceSettings saved = readServiceSettings(settingsPath());
    const int index = m_provider->findData(QString::fromStdString(saved.provider));
    m_provider->setCurrentIndex(index < 0 ? 0 : index);
    m_savedProvider = m_provider->currentData().toString();
    // Each account name has a place of its own in the file, kept whichever service was chosen last.
    for (ProviderKind kind : {ProviderKind::Kuaidi100, ProviderKind::Kdniao}) {
        const std::string name(providerKey(kind));
        m_typed[QString::fromStdString(name)].customer = toQString(readServiceCustomer(settingsPath(), name));
    }
    m_phone->setText(toQString(saved.phone));
    m_savedKey = saved.key;
    providerChanged();

    connect(m_provider, &QComboBox::currentIndexChanged, this, [this] { providerChanged(); });
    connect(m_check, &QPushButton::clicked, this, [this] { runCheck(); });
    connect(ok, &QPushButton::clicked, this, [this] { save(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

ServiceWindow::~ServiceWindow()
{
    // A check still waiting for the network has nothing left to report to.
    terminateWorker(m_checkWorker);
}

void ServiceWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    centreOnScreen(this);
}

void ServiceWindow::providerChanged()
{
    // An account and a key belong to one service: what was typed for the service left behind stays
    // with it, and the service chosen now shows its own. A key must never reach another company.
    if (!m_shownProvider.isNull())
        m_typed[m_shownProvider] = {m_customer->text(), m_key->text()};
    m_shownProvider = m_provider->currentData().toString();
    const Typed& typed = m_typed.value(m_shownProvider);
    m_customer->setText(typed.customer);
    m_key->setText(typed.key);

    const std::optional<ProviderKind> kind = providerFromKey(m_shownProvider.toStdString());
    const bool keyed = kind && *kind != ProviderKind::Ickd;
    const bool hasAccountName = kind == ProviderKind::Kuaidi100 || kind == ProviderKind::Kdniao;
    m_customerLabel->setText(kind == ProviderKind::Kdniao ? uiText("商户ID（EBusinessID）：")
                                                          : uiText("客户编号（customer）："));
    m_customer->setEnabled(hasAccountName);
    m_key->setEnabled(keyed);
    m_phone->setEnabled(keyed);
    m_key->setPlaceholderText(keyed && hasSavedKey() ? uiText("已保存（不显示），留空则保留") : QString());
}

bool ServiceWindow::hasSavedKey() const
{
    return !m_savedKey.empty() && m_provider->currentData().toString() == m_savedProvider;
}

ServiceWindow::Entered ServiceWindow::entered() const
{
    Entered e;
    e.settings.provider = m_provider->currentData().toString().toStdString();
    e.settings.customer = fromQString(m_customer->text().trimmed());
    const std::string typed = fromQString(m_key->text().trimmed());
    e.settings.key = typed.empty() && hasSavedKey() ? m_savedKey : typed;
    e.settings.phone = fromQString(m_phone->text());
    e.account.kind = providerFromKey(e.settings.provider).value_or(ProviderKind::Ickd);
    e.account.customer = e.settings.customer;
    e.account.key = e.settings.key;
    e.account.phone = e.settings.phone;
    return e;
}

void ServiceWindow::save()
{
    const Entered e = entered();
    if (e.account.kind != ProviderKind::Ickd && e.settings.key.empty()) {
        messageBox(gbk("请输入") + providerDisplayName(e.account.kind) + gbk("的密钥。"), gbk("温馨提示"),
                   BoxOk);
        return;
    }
    if (!phoneTailUsable(e))
        return;
    if (!writeServiceSettings(settingsPath(), e.settings)) {
        messageBox(gbk("查询服务设置保存失败！"), gbk("温馨提示"), BoxWarningOk);
        return;
    }
    accept();
}

bool ServiceWindow::phoneTailUsable(const Entered& e)
{
    // A part of the four digits would only draw the service's refusal at the next query that needs
    // them, far from where they were typed.
    if (e.account.kind == ProviderKind::Ickd || e.settings.phone.empty() || e.settings.phone.size() == 4)
        return true;
    messageBox(gbk("手机后四位请填满 4 位数字，或者留空。"), gbk("温馨提示"), BoxOk);
    m_phone->setFocus();
    return false;
}

void ServiceWindow::runCheck()
{
    const Entered e = entered();
    if (!phoneTailUsable(e))
        return;
    m_check->setEnabled(false);
    QPointer<QPushButton> button = m_check;
    // On a worker, so that the window stays usable while the service is asked. The answer is shown by
    // the window itself: a worker's box blocks nothing and so sits behind this modal window, out of
    // reach of the mouse and the keys until the window closes.
    m_checkWorker = startWorker([account = e.account, button] {
        const std::string message = checkServiceAccount(account);
        runOnUiThread([button, message] {
            if (!button)
                return;
            button->setEnabled(true);
            // After the hand-over, so that the worker is not kept waiting while the box is open.
            QTimer::singleShot(0, button, [message] { messageBox(message, gbk("查询服务测试"), BoxOk); });
        });
    });
}

void showServiceWindow(QWidget* parent)
{
    ServiceWindow window(parent);
    window.exec();
}

} // namespace kuvona
