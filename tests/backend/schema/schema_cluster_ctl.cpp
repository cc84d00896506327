// Starts or stops the PostgreSQL cluster that the schema tests of one ctest
// run share: schema_cluster_ctl start|stop <info file>.
#include "tests/backend/schema/schema_cluster.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3 || (arguments[1] != QLatin1String("start") && arguments[1] != QLatin1String("stop"))) {
        std::fprintf(stderr, "usage: %s start|stop <info file>\n", argv[0]);
        return 2;
    }
    try {
        using zumbel::backend::schema_test::SchemaCluster;
        if (arguments[1] == QLatin1String("start"))
            SchemaCluster::startForRun(arguments[2]);
        else
            SchemaCluster::stopForRun(arguments[2]);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
