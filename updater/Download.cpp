#include "updater/Download.h"

#include "updater/UpdatesFolder.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

UpdateDownload::UpdateDownload(QObject* parent) : QObject(parent)
{
    // The installer comes from the announced address itself, never through a proxy.
    m_network.setProxy(QNetworkProxy::NoProxy);
}

UpdateDownload::~UpdateDownload()
{
    // A download cut short by closing the window stays in the folder until the next start.
    release(false);
}

bool UpdateDownload::start(const QUrl& url, QString* reason)
{
    abort();
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        if (reason)
            *reason = url.isValid() && !url.host().isEmpty()
                          ? QStringLiteral("Unsupported protocol \"%1\"").arg(scheme)
                          : QStringLiteral("Invalid address");
        return false;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(Agent));
    request.setRawHeader("Accept", QByteArray(Accept));
    // A server that stops sending, or a body that never ends although the connection did,
    // would otherwise keep the download open for good.
    request.setTransferTimeout(m_idleMs);
    m_reply = m_network.get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateDownload::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateDownload::onFinished);
    return true;
}

void UpdateDownload::abort()
{
    release(true);
}

bool UpdateDownload::successStatus() const
{
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status < 300;
}

QString UpdateDownload::statusReason() const
{
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && !successStatus()) {
        const QString phrase = QString::fromLatin1(
            m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray().left(100));
        return QStringLiteral("%1 %2").arg(status.toInt()).arg(phrase).trimmed();
    }
    return m_reply->errorString();
}

// The response's headers are in and say the document follows: open the file for it.
bool UpdateDownload::begin()
{
    if (!successStatus()) {
        fail(statusReason());
        return false;
    }
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    m_announced = length.isValid() ? length.toLongLong() : -1;
    m_written = 0;
    // Nothing is written for a document announced larger than any installer.
    if (m_announced > m_ceiling) {
        fail(QStringLiteral(
                 "The download announces %1 bytes, more than the %2 an installer may have")
                 .arg(m_announced)
                 .arg(m_ceiling));
        return false;
    }
    emit headerEnd(m_announced);
    if (!m_reply)
        return false;
    QString error;
    m_file = UpdatesFolder::MakeTempExeName(m_folder, &error);
    if (!m_file) {
        fail(error);
        return false;
    }
    const QString name = m_reply->url().fileName();
    emit docBegin(name.isEmpty() ? m_reply->url().toString() : name, m_file->fileName());
    return m_reply != nullptr;
}

void UpdateDownload::onReadyRead()
{
    if (!m_reply || (!m_file && !begin()))
        return;
    // Never more than the bound, so a server that sends without end fills no disk.
    const qint64 bound = m_announced >= 0 ? std::min(m_announced, m_ceiling) : m_ceiling;
    const QByteArray piece = m_reply->read(bound - m_written + 1);
    if (piece.isEmpty())
        return;
    if (m_written + piece.size() > bound) {
        fail(bound == m_ceiling ? QStringLiteral("The download is larger than the %1 bytes an "
                                                 "installer may have, and was deleted")
                                      .arg(m_ceiling)
                                : QStringLiteral("The download is larger than the %1 bytes "
                                                 "announced, and was deleted")
                                      .arg(m_announced));
        return;
    }
    if (m_file->write(piece) != piece.size()) {
        fail(m_file->errorString());
        return;
    }
    m_written += piece.size();
    emit docData(piece.size());
}

void UpdateDownload::onFinished()
{
    if (!m_reply)
        return;
    if (m_reply->error() == QNetworkReply::OperationCanceledError) {
        // Only the idle timer cancels a reply that is still ours.
        fail(QStringLiteral("The server sent nothing for %1 seconds").arg((m_idleMs + 999) / 1000));
        return;
    }
    if (m_reply->error() != QNetworkReply::NoError) {
        fail(statusReason());
        return;
    }
    onReadyRead(); // an empty document still begins, and the last piece may be pending
    if (!m_reply)
        return;
    if (!m_file->flush()) {
        fail(m_file->errorString());
        return;
    }
    const QString fileName = m_file->fileName();
    release(false);
    emit docEnd(fileName);
}

void UpdateDownload::fail(const QString& reason)
{
    release(true);
    emit failed(reason);
}

void UpdateDownload::release(bool removeFile)
{
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->deleteLater(); // a reply still running is cut when it goes
    }
    if (m_file) {
        m_file->close();
        if (removeFile)
            m_file->remove();
        m_file.reset();
    }
}
