// korvane-packer: writes the program's embedded asset package at build time.
//
//   korvane-packer --root DIR --package OUT.pkg --source OUT.cpp --namespace NS
//                  --markup-index PATH [--document CLASS=PATH]... FILE...
//
// Each FILE (relative to DIR) is stored under the path "/" + FILE. The entries are ordered by the
// ordinal (byte-wise) order of their paths, and the markup index, a small XML document that maps
// each class with a markup document to that document's path, is stored last under PATH. The
// package is written to OUT.pkg and, as a byte array returned by NS::PackageBytes(), to OUT.cpp,
// so that the program carries it in its executable.
//
// OUT.cpp also carries, as NS::ImageCopyBytes(), a second package with the smaller copies of the
// PNG images that Korvane::Kit::ImageCopies describes, each scaled down from the image itself and stored as
// its pixels, and with the images' sizes; and the images of each ICO icon, decoded.

#include <Kit/Assets/AssetPackage.h>
#include <Kit/Assets/ImageCopies.h>

#include <QBuffer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void Fail(const QString &message)
{
    std::fprintf(stderr, "korvane-packer: %s\n", qPrintable(message));
    std::exit(1);
}

QByteArray MarkupIndex(const QStringList &documents)
{
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(u"MarkupIndex"_s);
    for (const QString &document : documents) {
        const qsizetype separator = document.indexOf(u'=');
        if (separator <= 0 || !document.sliced(separator + 1).startsWith(u'/')) {
            Fail(u"--document expects CLASS=/PATH, not \"%1\""_s.arg(document));
        }
        writer.writeEmptyElement(u"Document"_s);
        writer.writeAttribute(u"class"_s, document.first(separator));
        writer.writeAttribute(u"path"_s, document.sliced(separator + 1));
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    return xml;
}

// The images of the ICO icon `file`, decoded, with the entry that lists them first.
QList<Korvane::Kit::AssetFile> IconImages(const Korvane::Kit::AssetFile &file)
{
    QByteArray bytes = file.data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    reader.setAutoDetectImageFormat(false);
    QList<QSize> sizes;
    QList<Korvane::Kit::AssetFile> images;
    for (int index = 0; index < reader.imageCount(); ++index) {
        const QImage image = reader.jumpToImage(index) ? reader.read() : QImage();
        if (image.isNull()) {
            Fail(u"cannot decode image %1 of %2 as ICO: %3"_s.arg(index).arg(file.path, reader.errorString()));
        }
        sizes.append(image.size());
        images.append({ Korvane::Kit::ImageCopies::IconImagePath(file.path, index),
            Korvane::Kit::ImageCopies::CopyEntry(image) });
    }
    if (sizes.isEmpty()) {
        Fail(u"%1 is not an ICO icon, or holds no images"_s.arg(file.path));
    }
    images.prepend({ file.path, Korvane::Kit::ImageCopies::IconEntry(sizes) });
    return images;
}

QList<Korvane::Kit::AssetFile> ImageCopies(const QList<Korvane::Kit::AssetFile> &files)
{
    QList<Korvane::Kit::AssetFile> copies;
    for (const Korvane::Kit::AssetFile &file : files) {
        if (Korvane::Kit::ImageCopies::IsIcon(file.path)) {
            copies.append(IconImages(file));
            continue;
        }
        if (!Korvane::Kit::ImageCopies::IsCopied(file.path)) {
            continue;
        }
        QImage image;
        if (!image.loadFromData(file.data, "png")) {
            Fail(u"cannot decode %1 as PNG"_s.arg(file.path));
        }
        copies.append({ file.path, Korvane::Kit::ImageCopies::SizeEntry(image.size()) });
        for (const QSize size : Korvane::Kit::ImageCopies::Sizes(image.size())) {
            copies.append({ Korvane::Kit::ImageCopies::CopyPath(file.path, size),
                Korvane::Kit::ImageCopies::CopyEntry(
                    image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)) });
        }
    }
    return copies;
}

QByteArray ByteArrayDefinition(const char *function, const char *array, const QByteArray &bytes)
{
    QByteArray out = "namespace {\nalignas(8) const unsigned char " + QByteArray(array) + "[] = {";
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i % 20 == 0) {
            out += "\n   ";
        }
        out += ' ';
        out += QByteArray::number(static_cast<unsigned char>(bytes[i]));
        out += ',';
    }
    out += "\n};\n} // namespace\n\nQByteArrayView " + QByteArray(function) + "()\n{\n"
           "    return QByteArrayView(reinterpret_cast<const char *>("
        + QByteArray(array) + "), sizeof(" + QByteArray(array) + "));\n}\n\n";
    return out;
}

QByteArray CppSource(const QByteArray &package, const QByteArray &imageCopies, const QString &nameSpace)
{
    QByteArray out;
    out += "// Generated by korvane-packer: the embedded asset package, " + QByteArray::number(package.size())
        + " bytes, and its image copies, " + QByteArray::number(imageCopies.size())
        + " bytes. Do not edit.\n\n#include <QByteArrayView>\n\nnamespace " + nameSpace.toUtf8() + " {\n\n";
    out += "QByteArrayView PackageBytes();\nQByteArrayView ImageCopyBytes();\n\n";
    out += ByteArrayDefinition("PackageBytes", "Package", package);
    out += ByteArrayDefinition("ImageCopyBytes", "ImageCopies", imageCopies);
    out += "} // namespace " + nameSpace.toUtf8() + "\n";
    return out;
}

void Save(const QString &fileName, const QByteArray &bytes)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        Fail(u"cannot write %1: %2"_s.arg(fileName, file.errorString()));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Writes the embedded asset package."_s);
    parser.addHelpOption();
    const QCommandLineOption rootOption(u"root"_s, u"Directory the files are relative to."_s, u"dir"_s);
    const QCommandLineOption packageOption(u"package"_s, u"Package file to write."_s, u"file"_s);
    const QCommandLineOption sourceOption(u"source"_s, u"C++ source to write."_s, u"file"_s);
    const QCommandLineOption namespaceOption(u"namespace"_s, u"Namespace of PackageBytes()."_s, u"name"_s);
    const QCommandLineOption indexOption(u"markup-index"_s, u"Path of the markup index."_s, u"path"_s);
    const QCommandLineOption documentOption(u"document"_s, u"A class and its document's path."_s, u"class=path"_s);
    parser.addOptions({ rootOption, packageOption, sourceOption, namespaceOption, indexOption, documentOption });
    parser.addPositionalArgument(u"files"_s, u"Files to store, relative to the root."_s, u"file..."_s);
    parser.process(application);

    for (const auto &option : { rootOption, packageOption, sourceOption, namespaceOption, indexOption }) {
        if (!parser.isSet(option)) {
            Fail(u"--%1 is required"_s.arg(option.names().constFirst()));
        }
    }
    const QDir root(parser.value(rootOption));

    QList<Korvane::Kit::AssetFile> files;
    for (const QString &name : parser.positionalArguments()) {
        QFile file(root.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            Fail(u"cannot read %1: %2"_s.arg(file.fileName(), file.errorString()));
        }
        files.append({ u'/' + QDir::fromNativeSeparators(name), file.readAll() });
    }
    std::sort(files.begin(), files.end(), [](const Korvane::Kit::AssetFile &a, const Korvane::Kit::AssetFile &b) {
        return a.path.toUtf8() < b.path.toUtf8();
    });
    files.append({ parser.value(indexOption), MarkupIndex(parser.values(documentOption)) });

    QByteArray package;
    QByteArray imageCopies;
    try {
        package = Korvane::Kit::AssetPackage::Write(files);
        imageCopies = Korvane::Kit::AssetPackage::Write(ImageCopies(files), Korvane::Kit::ImageCopies::Alignment);
    } catch (const std::exception &error) {
        Fail(QString::fromUtf8(error.what()));
    }
    Save(parser.value(packageOption), package);
    Save(parser.value(sourceOption), CppSource(package, imageCopies, parser.value(namespaceOption)));
    return 0;
}
