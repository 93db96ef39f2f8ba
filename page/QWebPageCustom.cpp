#include "QWebPageCustom.h"

#include "QxCallBackEvent.h"

#include <QtCore/QCoreApplication>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMessageBox>

namespace {

// Captions of the built-in boxes, held as UTF-8 so they read right in every locale.
QString captionTitle() { return QStringLiteral("提 示"); }
QString captionOk() { return QStringLiteral("确 定"); }
QString captionCancel() { return QStringLiteral("取 消"); }

const Qt::WindowFlags builtInBoxFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;

// A dialog raised while another is still being answered (from a host handler,
// or while a built-in box is open) shares the one callback object; the outer
// dialog gets its own text back once the inner one is done with it.
class MessageKeeper
{
public:
    explicit MessageKeeper(QString &message) : m_message(message), m_kept(message) {}
    ~MessageKeeper() { m_message = m_kept; }
    MessageKeeper(const MessageKeeper &) = delete;
    MessageKeeper &operator=(const MessageKeeper &) = delete;

private:
    QString &m_message;
    const QString m_kept;
};

} // namespace

QWebPageCustom::QWebPageCustom(QObject *parent)
    : QWebPage(parent)
    , m_callback(new QxCallBackEvent(this))
{
    qRegisterMetaType<QWebFrame *>();
    qRegisterMetaType<QxCallBackEvent *>();
    m_callback->system(true);
    m_callback->retBool(false);
    m_hookAlert = false;
    m_hookConfirm = false;
    m_hookChooseFile = false;
    m_confirmReturn = false;
    m_userAgent = QLatin1String("");
    m_alertMsg = QLatin1String("");
    m_confirmReturnMsg = QLatin1String("");
    m_confirmMsg = QLatin1String("");
}

QWebPageCustom::~QWebPageCustom()
{
    delete m_callback;
}

void QWebPageCustom::setUserAgent(const QString &userAgent)
{
    m_userAgent = userAgent;
}

void QWebPageCustom::setHookAlert(bool isHook)
{
    m_hookAlert = isHook;
}

QString QWebPageCustom::getAlertMsg() const
{
    return m_alertMsg;
}

void QWebPageCustom::setHookConfirm(bool isHook)
{
    m_hookConfirm = isHook;
}

void QWebPageCustom::setConfirmReturn(bool result, const QString &msg)
{
    m_confirmReturn = result;
    m_confirmReturnMsg = msg;
}

QString QWebPageCustom::getConfirmMsg() const
{
    return m_confirmMsg;
}

void QWebPageCustom::setHookChooseFile(bool isHook, const QString &filePath)
{
    m_hookChooseFile = isHook;
    m_chooseFilePath = filePath;
}

void QWebPageCustom::insertScript(const QString &key, const QString &script)
{
    m_scripts.insert(key, script);
}

void QWebPageCustom::removeScript(const QString &key)
{
    m_scripts.remove(key);
}

void QWebPageCustom::clearScript()
{
    m_scripts.clear();
}

QString QWebPageCustom::userAgentForUrl(const QUrl &url) const
{
    if (!m_userAgent.isEmpty())
        return m_userAgent;
    QString agent = QWebPage::userAgentForUrl(url);
    const QString appName = QCoreApplication::applicationName();
    if (!appName.isEmpty())
        agent.replace(appName + QLatin1Char(' '), QString(), Qt::CaseSensitive);
    return agent;
}

bool QWebPageCustom::acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request,
                                             NavigationType type)
{
    if (frame) {
        // A copy: a script may reach the host, which may change the table meanwhile.
        const QMap<QString, QString> scripts = m_scripts;
        for (auto it = scripts.cbegin(); it != scripts.cend(); ++it) {
            if (!it.value().isEmpty())
                frame->evaluateJavaScript(it.value());
        }
    }
    return QWebPage::acceptNavigationRequest(frame, request, type);
}

void QWebPageCustom::javaScriptAlert(QWebFrame *frame, const QString &msg)
{
    m_alertMsg = msg;
    if (m_hookAlert)
        return;
    const MessageKeeper keeper(m_callback->m_message);
    emit onAlert(frame, m_callback, msg);
    if (m_callback->m_isSystem)
        systemAlert(frame, m_callback->m_message);
}

bool QWebPageCustom::javaScriptConfirm(QWebFrame *frame, const QString &msg)
{
    m_confirmMsg = msg;
    // A stored text other than this confirm's means the answer was meant for
    // another question: ask the host instead.
    if (m_hookConfirm && (m_confirmReturnMsg.isEmpty() || m_confirmReturnMsg == msg))
        return m_confirmReturn;
    const MessageKeeper keeper(m_callback->m_message);
    emit onConfirm(frame, m_callback, msg);
    if (m_callback->m_isSystem)
        return systemConfirm(frame, m_callback->m_message);
    return m_callback->m_retBool;
}

QString QWebPageCustom::chooseFile(QWebFrame *frame, const QString &suggestedFile)
{
    if (m_hookChooseFile)
        return m_chooseFilePath;
    const MessageKeeper keeper(m_callback->m_message);
    emit onChooseFile(frame, m_callback, suggestedFile);
    if (m_callback->m_isSystem)
        return QWebPage::chooseFile(frame, m_callback->m_message);
    // The host answers with e.message(path); an empty path chooses no file.
    return m_callback->m_message;
}

void QWebPageCustom::systemAlert(QWebFrame *frame, const QString &text)
{
    Q_UNUSED(frame)
    QMessageBox box(QMessageBox::Information, captionTitle(), text, QMessageBox::NoButton,
                    nullptr, builtInBoxFlags);
    box.setFixedSize(300, 300);
    box.setStandardButtons(QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(captionOk());
    box.exec();
}

bool QWebPageCustom::systemConfirm(QWebFrame *frame, const QString &text)
{
    Q_UNUSED(frame)
    QMessageBox box(QMessageBox::Question, captionTitle(), text, QMessageBox::NoButton,
                    nullptr, builtInBoxFlags);
    box.setFixedSize(300, 300);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
    box.button(QMessageBox::Yes)->setText(captionOk());
    box.button(QMessageBox::Cancel)->setText(captionCancel());
    return box.exec() == QMessageBox::Yes;
}
