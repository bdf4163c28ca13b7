// write_embedding_test_model FOLDER: writes the generated embedding test model and its tokenizer into FOLDER
// (replacing what is there), for the tests of one run to share. Exit status 1 when it could not.
#include "EmbeddingTestModel.h"

#include <QDir>
#include <QString>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_embedding_test_model FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Written beside, then moved in, so a reader never sees half a model.
    const QString partial = folder + QStringLiteral(".partial");
    QDir(partial).removeRecursively();
    if (!EmbeddingTestModel::write(partial)) {
        std::fprintf(stderr, "write_embedding_test_model: could not write the model (is the vocabulary file there?)\n");
        return 1;
    }
    QDir(folder).removeRecursively();
    if (!QDir().rename(partial, folder)) {
        std::fprintf(stderr, "write_embedding_test_model: could not move the model into place\n");
        return 1;
    }
    return 0;
}
