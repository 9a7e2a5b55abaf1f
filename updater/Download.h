#pragma once

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <memory>

// One HTTP GET of an installer into the Updates folder. The body goes to the file as it arrives;
// the events come in the order headerEnd, docBegin, docData (any number of times), docEnd, or
// failed at any point instead of the rest.
class UpdateDownload : public QObject
{
    Q_OBJECT
public:
    static constexpr char Agent[] = "Mozilla/3.0 (compatible)";
    static constexpr char Accept[] = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";

    // No installer comes near this: a download past it is stopped and its file deleted.
    static constexpr qint64 DefaultCeiling = qint64(512) << 20;
    // A download that brings nothing for this long has stalled and is given up.
    static constexpr int DefaultIdleMs = 60000;

    explicit UpdateDownload(QObject* parent = nullptr);
    ~UpdateDownload() override;

    void setFolder(const QString& folder) { m_folder = folder; }
    // The most a download may write; also the most a response may announce.
    void setCeiling(qint64 bytes) { m_ceiling = bytes; }
    // How long a download may bring nothing before it fails; applies from the next start.
    void setIdleTimeout(int ms) { m_idleMs = ms; }

    // Starts the GET; false with `reason` when it cannot start. A download under way is dropped.
    bool start(const QUrl& url, QString* reason);
    // Drops the download under way and its partial file.
    void abort();
    bool isActive() const { return m_reply != nullptr; }

signals:
    void headerEnd(qint64 contentLength); // -1 when the response announces none
    void docBegin(const QString& docName, const QString& fileName);
    void docData(qint64 pieceLength);
    void docEnd(const QString& fileName);
    void failed(const QString& reason);

private:
    void onReadyRead();
    void onFinished();
    bool begin();
    void fail(const QString& reason);
    void release(bool removeFile);
    QString statusReason() const;
    bool successStatus() const;

    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QFile> m_file;
    QString m_folder;
    qint64 m_ceiling = DefaultCeiling;
    int m_idleMs = DefaultIdleMs;
    qint64 m_announced = -1; // the response's length; -1 when it announced none
    qint64 m_written = 0;
};
