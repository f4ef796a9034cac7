/*
 * Turns records into text through the line functions and streams them to one output file, which a
 * fault or an end line then commits.
 */
#include "ReplayFile.h"

#include "ReplayWriter.h"

namespace quarlow::replay {

void ReplayFile::header(const Header& header) { file_.stream() << headerLine(header); }

void ReplayFile::record(const Record& record) { file_.stream() << recordLine(record); }

void ReplayFile::fault(const Failure& fault) {
    file_.stream() << faultLine(fault);
    file_.commit();
}

void ReplayFile::end(const End& end) {
    file_.stream() << endLine(end);
    file_.commit();
}

}  // namespace quarlow::replay
