// The texts of the version manifest and the pack manifest, made from what
// the publisher decided, and checked by reading them back with the
// launcher's own readers. Pure functions: no files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumora::publish {

// One record of the version manifest.
struct PublishedFile {
  std::wstring path;  // canonical relative path
  int64_t ctime = 0;
  std::string md5;  // of the file's contents
  bool needFirst = false;
  int unzipType = 0;         // 0 stored, 1 LZARI
  int64_t size = 0;          // of the object as downloaded
  std::string idx;           // object name without ".my"
  int64_t originalSize = 0;  // of the file itself
};

struct PublishedPiece {
  std::string file;  // name on the content server, relative to its base
  int64_t size = 0;
  std::string md5;
};

struct PublishedPack {
  std::string finishname;  // archive name in the resource root
  bool first = false;
  int64_t allsize = 0;  // whole archive
  int64_t ctime = 0;
  std::vector<PublishedPiece> pieces;  // in joining order
  std::vector<size_t> files;           // indices into the file list
};

// One line per file, in the order given:
// "file=P,ctime=N,md5=H,needfirst=0|1,unziptype=0|1,size=N,idx=X\n",
// in the ANSI code page.
std::string VersionManifestText(const std::vector<PublishedFile>& files);

// "TARGETTITLE=packs", one line per piece
// ("finishname=,file=,size=,md5=,ctime=,allsize=,first="), then per pack a
// section titled with its finishname listing the files its archive holds
// ("file=,size=,md5=,ctime="; size is the file's own size).
std::string PackManifestText(const std::vector<PublishedPack>& packs,
                             const std::vector<PublishedFile>& files);

// Reads the text back as the launcher does and compares every field; the
// first difference, or empty when the launcher sees exactly what was meant.
std::string CheckVersionManifest(const std::string& text, const std::vector<PublishedFile>& files);
std::string CheckPackManifest(const std::string& text, const std::vector<PublishedPack>& packs,
                              const std::vector<PublishedFile>& files);

}  // namespace lumora::publish
