#pragma once
// Helpers shared by the window tests: script folders, a demo mall on
// loopback, and answering a modal window from inside its event loop.
#include "TestPaths.h"
#include "store/Database.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrel::test {

inline std::filesystem::path ScriptDir() {
    return KESTREL_SCRIPT_DIR;
}

// A script folder with the real tables and a catalogue of our own.
class ScriptFolder {
public:
    struct Row {
        int categoryId;
        std::string categoryName;
        int subCategoryId;
        std::string subCategoryName;
    };

    explicit ScriptFolder(const std::vector<Row> &rows) {
        std::filesystem::copy_file(ScriptDir() / "table.sql", m_dir / "table.sql");
        std::string catalogue;
        for (const Row &row : rows) {
            catalogue += "insert into CATEGORIES(CATEGORY_ID, CATEGORY_NAME, SUB_CATEGORY_ID, "
                         "SUB_CATEGORY_NAME) values(" +
                         std::to_string(row.categoryId) + ", '" + row.categoryName + "', " +
                         std::to_string(row.subCategoryId) + ", '" + row.subCategoryName + "');\n";
        }
        m_dir.write("categories-1.sql", catalogue);
        for (const char *name : {"categories-2.sql", "categories-3.sql", "categories-4.sql"})
            m_dir.write(name, "");
    }

    const std::filesystem::path &path() const { return m_dir.path(); }

private:
    TempDir m_dir;
};

// Runs `act` on the first visible widget of type T once it shows (a modal
// window started by the code under test), from inside its event loop.
template <class T> void WhenShown(std::function<void(T *)> act, int timeoutMs = 10000) {
    auto *timer = new QTimer;
    auto elapsed = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act, elapsed, timeoutMs] {
        *elapsed += 10;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *found = qobject_cast<T *>(widget); found && found->isVisible()) {
                timer->stop();
                timer->deleteLater();
                act(found);
                return;
            }
        }
        if (*elapsed > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            qWarning("the expected window did not show");
        }
    });
    timer->start(10);
}

// The generated demo mall (tools/demo-mall) served on two loopback ports.
// Start it before anything reads the mall's hosts: they are read once per process.
class DemoMall {
public:
    DemoMall(const QString &generateOptions, int latencyMs) {
        const QString root = QString::fromStdString((m_dir / "mall").string());
        m_process.setProgram(QStringLiteral(KESTREL_PYTHON));
        m_process.setArguments({QStringLiteral(KESTREL_SOURCE_DIR "/tools/demo-mall/server.py"),
                                QStringLiteral("--root"), root, QStringLiteral("--port"),
                                QStringLiteral("0"), QStringLiteral("--store-port"),
                                QStringLiteral("0"), QStringLiteral("--generate"), generateOptions,
                                QStringLiteral("--latency"), QString::number(latencyMs)});
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return;
        QByteArray line;
        while (!line.contains('\n') && m_process.waitForReadyRead(60000))
            line += m_process.readAllStandardOutput();
        // READY mall_host=H:P store_host=H:P2 root=DIR
        for (const QByteArray &part : line.trimmed().split(' ')) {
            if (part.startsWith("mall_host="))
                m_mallHost = QString::fromUtf8(part.mid(10));
            else if (part.startsWith("store_host="))
                m_storeHost = QString::fromUtf8(part.mid(11));
        }
        QFile manifest(root + QStringLiteral("/manifest.json"));
        if (manifest.open(QIODevice::ReadOnly))
            m_manifest = QJsonDocument::fromJson(manifest.readAll()).object();
    }

    ~DemoMall() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool ready() const {
        return !m_mallHost.isEmpty() && !m_storeHost.isEmpty() && !m_manifest.isEmpty();
    }

    void exportHosts() const {
        setenv("KESTREL_MALL_HOST", m_mallHost.toUtf8().constData(), 1);
        setenv("KESTREL_STORE_HOST", m_storeHost.toUtf8().constData(), 1);
    }

    const QJsonObject &manifest() const { return m_manifest; }
    // The folder the server serves its pages from: a test changes the mall by writing there.
    QString root() const { return QString::fromStdString((m_dir / "mall").string()); }

    QJsonObject subCategory(int id) const {
        for (const QJsonValue &value : m_manifest.value(QStringLiteral("sub_categories")).toArray())
            if (value.toObject().value(QStringLiteral("sub_category_id")).toInt() == id)
                return value.toObject();
        return {};
    }

    // The store URLs a full run stores for the sub-category, in order.
    QStringList stores(int id) const {
        QStringList urls;
        for (const QJsonValue &value : subCategory(id).value(QStringLiteral("stores")).toArray())
            urls << value.toString();
        return urls;
    }

    QStringList failed(int id) const {
        QStringList urls;
        for (const QJsonValue &value : subCategory(id).value(QStringLiteral("failed")).toArray())
            urls << value.toString();
        return urls;
    }

private:
    TempDir m_dir;
    QProcess m_process;
    QString m_mallHost;
    QString m_storeHost;
    QJsonObject m_manifest;
};

} // namespace kestrel::test
