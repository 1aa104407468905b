// Starts the PostgreSQL cluster the test command's server runs share, and stops it at the end,
// also after a failed run: `test_cluster start FILE` writes the cluster's folder into FILE,
// `test_cluster stop FILE` stops the cluster of that folder and removes it.
#include "support/PgCluster.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cstdlib>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() != 3 || (args[1] != QLatin1String("start") && args[1] != QLatin1String("stop"))) {
        err << "Usage: test_cluster start|stop FILE\n";
        return 2;
    }
    QFile file(args[2]);
    if (args[1] == QLatin1String("stop")) {
        if (!file.open(QIODevice::ReadOnly))
            return 0; // nothing was started
        const QString folder = QString::fromUtf8(file.readAll()).trimmed();
        PgCluster(PgCluster::Running{}, folder).stop();
        QDir(folder).removeRecursively();
        file.remove();
        return 0;
    }
    // Under /tmp: the postgres user may not enter the build folder's parents.
    QByteArray name = "/tmp/dorudi-cluster-XXXXXX";
    if (!::mkdtemp(name.data())) {
        err << "no folder for the cluster\n";
        return 1;
    }
    PgCluster cluster(PgCluster::kSharedPassword, QString::fromLocal8Bit(name));
    if (!cluster.ok()) {
        err << cluster.problem() << "\n";
        QDir(QString::fromLocal8Bit(name)).removeRecursively();
        return 1;
    }
    cluster.keepRunning();
    if (!file.open(QIODevice::WriteOnly) || file.write(name + '\n') < 0) {
        err << "cannot write " << args[2] << "\n";
        cluster.stop();
        return 1;
    }
    return 0;
}
