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

    explicit UpdateDownload(QObject* parent = nullptr);
    ~UpdateDownload() override;

    void setFolder(const QString& folder) { m_folder = folder; }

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
};
