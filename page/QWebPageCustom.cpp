// SPDX-License-Identifier: MIT
#include "QWebPageCustom.h"

#include "QxCallBackEvent.h"
#include <QxLogging.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMessageBox>

#include <utility>

namespace {

// Captions of the built-in boxes, held as UTF-8 so they read right in every locale.
QString captionTitle() { return QStringLiteral("提 示"); }
QString captionOk() { return QStringLiteral("确 定"); }
QString captionCancel() { return QStringLiteral("取 消"); }

const Qt::WindowFlags builtInBoxFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;

// A dialog the page raises while its view is going away is answered at once.
void notShown(const char *dialog)
{
    qCInfo(lcPage, "%s: not shown, the view is going away; answered as if dismissed", dialog);
}

// A dialog raised while another is still being answered (from a host handler,
// or while a built-in box is open) shares the one callback object; the outer
// dialog gets its own text back once the inner one is done with it. Guarded:
// the view, and the callback with it, may be torn down inside a handler or a
// dialog's event loop.
class MessageKeeper
{
public:
    MessageKeeper(QxCallBackEvent *callback, const QString &message)
        : m_callback(callback)
        , m_kept(message)
    {}
    ~MessageKeeper()
    {
        if (m_callback)
            m_callback->message(m_kept);
    }
    MessageKeeper(const MessageKeeper &) = delete;
    MessageKeeper &operator=(const MessageKeeper &) = delete;

private:
    const QPointer<QxCallBackEvent> m_callback;
    const QString m_kept;
};

} // namespace

// Marks the time a dialog of the page, or a host handler of one, runs. Guarded:
// the page may be gone when the scope ends.
class QWebPageCustom::ModalScope
{
public:
    explicit ModalScope(QWebPageCustom *page)
        : m_page(page)
    {
        ++page->m_modalDepth;
    }
    ~ModalScope()
    {
        if (m_page && --m_page->m_modalDepth == 0 && m_page->m_modalLoopsEnded)
            m_page->m_modalLoopsEnded();
    }
    ModalScope(const ModalScope &) = delete;
    ModalScope &operator=(const ModalScope &) = delete;

private:
    const QPointer<QWebPageCustom> m_page;
};

QWebPageCustom::QWebPageCustom(QObject *parent)
    : QWebPage(parent)
    , m_callback(new QxCallBackEvent(this))
    , m_modalDepth(0)
    , m_tornDown(false)
{
    qRegisterMetaType<QWebFrame *>();
    qRegisterMetaType<QxCallBackEvent *>();
    m_callback->system(true);
    m_callback->retBool(false);
    m_hookAlert = false;
    m_hookConfirm = false;
    m_hookChooseFile = false;
    m_hookPrompt = false;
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

void QWebPageCustom::takeStateFrom(QWebPageCustom *other)
{
    m_userAgent = other->m_userAgent;
    m_hookAlert = other->m_hookAlert;
    m_alertMsg = other->m_alertMsg;
    m_hookConfirm = other->m_hookConfirm;
    m_confirmReturn = other->m_confirmReturn;
    m_confirmReturnMsg = other->m_confirmReturnMsg;
    m_confirmMsg = other->m_confirmMsg;
    m_hookChooseFile = other->m_hookChooseFile;
    m_chooseFilePath = other->m_chooseFilePath;
    m_hookPrompt = other->m_hookPrompt;
    m_promptAnswer = other->m_promptAnswer;
    m_promptMsg = other->m_promptMsg;
    m_scripts = other->m_scripts;
    // The values of the callback object, not the object: the other page may
    // still be inside a dialog that uses its own.
    m_callback->m_isExit = other->m_callback->m_isExit;
    m_callback->m_isSystem = other->m_callback->m_isSystem;
    m_callback->m_message = other->m_callback->m_message;
    m_callback->m_retBool = other->m_callback->m_retBool;
}

void QWebPageCustom::setUserAgent(const QString &userAgent)
{
    m_userAgent = userAgent;
}

QString QWebPageCustom::userAgent() const
{
    return m_userAgent;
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

void QWebPageCustom::setHookPrompt(bool isHook, const QVariant &answer)
{
    m_hookPrompt = isHook;
    m_promptAnswer = answer;
}

QString QWebPageCustom::getPromptMsg() const
{
    return m_promptMsg;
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

void QWebPageCustom::runInjectedScripts(QWebFrame *frame)
{
    // A copy: a script may reach the host, which may change the table meanwhile.
    const QMap<QString, QString> scripts = m_scripts;
    for (auto it = scripts.cbegin(); it != scripts.cend(); ++it) {
        if (!it.value().isEmpty())
            frame->evaluateJavaScript(it.value());
    }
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

QWebPage *QWebPageCustom::createWindow(WebWindowType type)
{
    // QWebPage's own asks the view, which makes no window.
    return m_createWindow && !m_tornDown ? m_createWindow(type) : nullptr;
}

bool QWebPageCustom::acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request,
                                             NavigationType type)
{
    // A navigation into a window yet to be made has no frame.
    if (!frame && m_newWindowRequest && m_newWindowRequest(request, type))
        return true;
    // Taken out first: the handler may give the page another home, and
    // other handlers with it.
    if (frame && frame == mainFrame() && m_firstNavigation) {
        const auto first = std::exchange(m_firstNavigation, nullptr);
        if (!first(request))
            return false;
    }
    if (frame)
        runInjectedScripts(frame);
    const bool accepted = QWebPage::acceptNavigationRequest(frame, request, type);
    if (accepted && frame == mainFrame() && m_mainFrameNavigation && m_mainFrameNavigation(request, type))
        return false;
    return accepted;
}

void QWebPageCustom::javaScriptAlert(QWebFrame *frame, const QString &msg)
{
    m_alertMsg = msg;
    if (m_hookAlert)
        return;
    if (m_tornDown)
        return notShown("alert");
    const QPointer<QWebPageCustom> alive(this);
    const ModalScope scope(this);
    const MessageKeeper keeper(m_callback, m_callback->m_message);
    emit onAlert(frame, m_callback, msg);
    if (alive && m_callback->m_isSystem)
        systemAlert(frame, m_callback->m_message);
}

bool QWebPageCustom::javaScriptConfirm(QWebFrame *frame, const QString &msg)
{
    m_confirmMsg = msg;
    // A stored text other than this confirm's means the answer was meant for
    // another question: ask the host instead.
    if (m_hookConfirm && (m_confirmReturnMsg.isEmpty() || m_confirmReturnMsg == msg))
        return m_confirmReturn;
    if (m_tornDown) {
        notShown("confirm");
        return false;
    }
    const QPointer<QWebPageCustom> alive(this);
    const ModalScope scope(this);
    const MessageKeeper keeper(m_callback, m_callback->m_message);
    emit onConfirm(frame, m_callback, msg);
    if (!alive || m_tornDown)
        return false;
    if (m_callback->m_isSystem)
        return systemConfirm(frame, m_callback->m_message);
    return m_callback->m_retBool;
}

QString QWebPageCustom::chooseFile(QWebFrame *frame, const QString &suggestedFile)
{
    if (m_hookChooseFile)
        return m_chooseFilePath;
    if (m_tornDown) {
        notShown("file chooser");
        return QString();
    }
    const QPointer<QWebPageCustom> alive(this);
    const ModalScope scope(this);
    const MessageKeeper keeper(m_callback, m_callback->m_message);
    emit onChooseFile(frame, m_callback, suggestedFile);
    if (!alive || m_tornDown)
        return QString();
    if (m_callback->m_isSystem)
        return systemChooseFile(m_callback->m_message);
    // The host answers with e.message(path); an empty path chooses no file.
    return m_callback->m_message;
}

bool QWebPageCustom::javaScriptPrompt(QWebFrame *frame, const QString &msg, const QString &defaultValue,
                                      QString *result)
{
    m_promptMsg = msg;
    if (m_hookPrompt) {
        // Null (a script's null or undefined, an answer left out) cancels.
        if (m_promptAnswer.type() != QVariant::String && m_promptAnswer.isNull())
            return false;
        if (result)
            *result = m_promptAnswer.toString();
        return true;
    }
    if (m_tornDown) {
        notShown("prompt");
        return false;
    }
    QString proposed = defaultValue;
    const QPointer<QWebPageCustom> alive(this);
    const ModalScope scope(this);
    const MessageKeeper keeper(m_callback, m_callback->m_message);
    m_callback->m_message = defaultValue;
    // The callback's flags are read only when the host was asked: set for
    // alerts, they do not answer a prompt nobody listens to.
    if (m_promptHandler && m_promptHandler(m_callback, msg, defaultValue)) {
        if (!alive || m_tornDown)
            return false;
        if (!m_callback->m_isSystem) {
            if (m_callback->m_retBool && result)
                *result = m_callback->m_message;
            return m_callback->m_retBool;
        }
        proposed = m_callback->m_message;
    }
    return systemPrompt(frame, msg, proposed, result);
}

bool QWebPageCustom::systemPrompt(QWebFrame *frame, const QString &msg, const QString &defaultValue, QString *result)
{
    Q_UNUSED(frame)
    // QWebPage's own prompt, with its dialog on the heap: QWebPage keeps it on
    // the stack, parented to the view, and a view torn down while it is open
    // would free the stack object.
    QInputDialog *dialog = new QInputDialog(view());
    dialog->setWindowTitle(QCoreApplication::translate("QWebPage", "JavaScript Prompt - %1")
                                   .arg(mainFrame()->url().host()));
    dialog->setLabelText(QString(msg).replace(QLatin1Char('&'), QLatin1String("&&")));
    dialog->setTextValue(defaultValue);
    QString text;
    connect(dialog, &QInputDialog::textValueSelected, dialog, [&text](const QString &value) { text = value; });
    const bool ok = execModal(dialog) == QDialog::Accepted;
    if (ok && result)
        *result = text;
    return ok;
}

int QWebPageCustom::execBox(QMessageBox::Icon icon, const QString &text, QMessageBox::StandardButtons buttons)
{
    // On the heap and owned by the view: a view torn down while the box is
    // open takes the box with it, and the box's loop returns.
    QMessageBox *box = new QMessageBox(icon, captionTitle(), text, QMessageBox::NoButton, view(), builtInBoxFlags);
    box->setFixedSize(300, 300);
    box->setStandardButtons(buttons);
    box->button(buttons & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok)->setText(captionOk());
    if (buttons & QMessageBox::Cancel)
        box->button(QMessageBox::Cancel)->setText(captionCancel());
    return execModal(box);
}

void QWebPageCustom::systemAlert(QWebFrame *frame, const QString &text)
{
    Q_UNUSED(frame)
    execBox(QMessageBox::Information, text, QMessageBox::Ok);
}

bool QWebPageCustom::systemConfirm(QWebFrame *frame, const QString &text)
{
    Q_UNUSED(frame)
    return execBox(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::Cancel) == QMessageBox::Yes;
}

bool QWebPageCustom::extension(Extension extension, const ExtensionOption *option, ExtensionReturn *output)
{
    // WebKit's "Frame load interrupted by policy change": a load that became
    // a download. No error page: the page shown stays.
    const int interruptedByPolicyChange = 102;
    if (extension == ErrorPageExtension && option) {
        const auto *error = static_cast<const ErrorPageExtensionOption *>(option);
        if (error->domain == WebKit && error->error == interruptedByPolicyChange)
            return false;
    }
    if (extension != ChooseMultipleFilesExtension)
        return QWebPage::extension(extension, option, output);
    // QWebPage's own chooser of several files, with its dialog on the heap
    // for the same reason as the single chooser's.
    QFileDialog *dialog = new QFileDialog(view());
    dialog->setFileMode(QFileDialog::ExistingFiles);
    QStringList chosen;
    connect(dialog, &QFileDialog::filesSelected, dialog, [&chosen](const QStringList &files) { chosen = files; });
    const bool accepted = execModal(dialog) == QDialog::Accepted;
    if (output)
        static_cast<ChooseMultipleFilesExtensionReturn *>(output)->fileNames = accepted ? chosen : QStringList();
    return true;
}

QString QWebPageCustom::systemChooseFile(const QString &suggestedFile)
{
    // QWebPage's own chooser keeps its dialog on the stack, parented to the
    // view: a view torn down while it is open would free the stack object.
    QFileDialog *dialog = new QFileDialog(view(), QString(), suggestedFile);
    dialog->setFileMode(QFileDialog::ExistingFile);
    QString chosen;
    connect(dialog, &QFileDialog::fileSelected, dialog, [&chosen](const QString &file) { chosen = file; });
    return execModal(dialog) == QDialog::Accepted ? chosen : QString();
}

int QWebPageCustom::execModal(QDialog *dialog)
{
    const QPointer<QDialog> guarded(dialog);
    if (m_tornDown) {
        notShown(dialog->metaObject()->className());
        delete dialog;
        return QDialog::Rejected;
    }
    const QPointer<QWebPageCustom> alive(this);
    const ModalScope scope(this);
    m_openDialogs.append(guarded);
    const int result = dialog->exec();
    delete guarded.data();
    if (!alive)
        return QDialog::Rejected;
    m_openDialogs.removeAll(QPointer<QDialog>());
    return m_tornDown ? int(QDialog::Rejected) : result;
}

bool QWebPageCustom::isInModalLoop() const
{
    return m_modalDepth > 0;
}

void QWebPageCustom::setModalLoopsEndedHandler(std::function<void()> handler)
{
    m_modalLoopsEnded = std::move(handler);
}

void QWebPageCustom::setMainFrameNavigationHandler(std::function<bool(const QNetworkRequest &, NavigationType)> handler)
{
    m_mainFrameNavigation = std::move(handler);
}

bool QWebPageCustom::hasFrame(const QWebFrame *frame) const
{
    if (!frame)
        return false;
    QList<QWebFrame *> frames { mainFrame() };
    while (!frames.isEmpty()) {
        QWebFrame *next = frames.takeLast();
        if (next == frame)
            return true;
        frames.append(next->childFrames());
    }
    return false;
}

void QWebPageCustom::setPromptHandler(std::function<bool(QxCallBackEvent *, const QString &, const QString &)> handler)
{
    m_promptHandler = std::move(handler);
}

void QWebPageCustom::setNewWindowRequestHandler(std::function<bool(const QNetworkRequest &, NavigationType)> handler)
{
    m_newWindowRequest = std::move(handler);
}

void QWebPageCustom::setCreateWindowHandler(std::function<QWebPage *(WebWindowType)> handler)
{
    m_createWindow = std::move(handler);
}

void QWebPageCustom::setFirstNavigationHandler(std::function<bool(const QNetworkRequest &)> handler)
{
    m_firstNavigation = std::move(handler);
}

void QWebPageCustom::tearDown()
{
    m_tornDown = true;
    const QList<QPointer<QDialog>> open = m_openDialogs;
    for (const QPointer<QDialog> &dialog : open) {
        if (dialog)
            dialog->reject();
    }
}
