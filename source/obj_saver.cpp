#include "obj_saver.h"

#include <cmath>
#include <cstring>

#include "c4d_general.h"
#include "c4d_memory.h"
#include "c4d_platform.h"
#include "obj_format.h"
#include "obj_writer.h"

namespace {

constexpr Int32 kFileTypeC4DC = 0x43344443;     // 'C4DC'
constexpr Int32 kFileCreatorC4D1 = 0x43344431;  // 'C4D1'
constexpr char kHeader[] = QUOR_HEADER_TEXT;

// Percentage shown after the frame `done` frames into a range of `count` frames.
Int32 Progress(Int64 done, Int64 count) {
  const float q = float(done) / float(count);
  if (platform::kProgressInDouble) return Int32(100.0 * double(q));
  return Int32(100.0f * q);
}

// The frame's result when it failed, else 0.
FILEERROR FailedOpen(BaseFile* file) {
  const FILEERROR error = file->GetError();
  return error != FILEERROR_NONE ? error : FILEERROR(FILEERROR_OPEN);
}

// What the frames of one export share.
struct ExportRange {
  SceneSaverNode* node;
  const Filename& name;
  BaseDocument* doc;
  Int32 fps;
  Int32 width;  // digits of the frame numbers in the file names
  Int32 first;
  Int64 count;
  BaseTime frame_time;  // reused for every frame
};

// Writes one frame file and moves the progress bar; returns 0 or the error that ends the
// export. The frame's objects are destroyed on return, in reverse order of creation, the record
// (which closes the file) first.
FILEERROR SaveFrame(ExportRange& range, Int32 frame) {
  BaseDocument* doc = range.doc;
  BaseTime& frame_time = range.frame_time;
  Filename file_name(range.name);
  file_name.ClearSuffix();
  String path = file_name.GetString();
  char buffer[256];
  FormatFrameSuffix(buffer, range.width, frame);
  String suffix(buffer, STRINGENCODING(0));
  path += suffix;
  file_name.SetString(path);

  OBJSAVE rec;
  if (!rec.file) return FILEERROR(FILEERROR_OUTOFMEMORY);
  if (!rec.file->Open(file_name, FILEOPEN_WRITE, FILEDIALOG_NONE, BYTEORDER_INTEL, kFileTypeC4DC,
                      kFileCreatorC4D1)) {
    return FailedOpen(rec.file);
  }

  frame_time.SetFrame(frame, range.fps);
  doc->SetTime(frame_time);
  doc->EvaluateFrame(range.node, frame_time);

  rec.doc = doc->Polygonize(0);
  // Without a copy nothing can be written: the frame's file stays empty and the export stops
  // with "out of memory", never with the 0 of a file that was merely opened.
  if (!rec.doc) return FILEERROR(FILEERROR_OUTOFMEMORY);

  rec.file->WriteBytes(kHeader, Int64(sizeof kHeader - 1));
  rec.file->WriteChar('\n');
  WriteObjects(rec, rec.doc->GetFirstObject(), gen::GenMatrix());

  const FILEERROR error = rec.file->GetError();
  if (error != FILEERROR_NONE) return error;
  if (rec.incomplete) return FILEERROR(FILEERROR_OUTOFMEMORY);
  StatusSetBar(Progress(Int64(frame) - range.first, range.count));
  return FILEERROR(FILEERROR_NONE);
}

}  // namespace

Int32 FrameDigitWidth(Int32 last_frame) {
  if (last_frame <= 0) return 1;
  return Int32(1.0 + std::ceil(std::log10(double(last_frame))));
}

Int32 FormatFrameSuffix(char* out, Int32 width, Int32 frame) {
  char digits[kObjMaxInt32Chars];
  const char* number = digits;
  Int32 length = Int32(ObjFormatInt32(frame, digits) - digits);
  char* p = out;
  *p++ = '_';
  if (*number == '-') {  // the sign comes first and counts toward the width
    *p++ = '-';
    ++number;
    --length;
    --width;
  }
  for (Int32 zeros = width - length; zeros > 0; --zeros) *p++ = '0';
  std::memcpy(p, number, size_t(length));
  p += length;
  std::memcpy(p, ".obj", 5);
  return Int32(p + 4 - out);
}

NodeData* OBJSaverData::Alloc() { return NewObj(OBJSaverData); }

FILEERROR OBJSaverData::Save(SceneSaverNode* node, const Filename& name, BaseDocument* doc,
                             SCENEFILTER filterflags) {
  if (!(filterflags & SCENEFILTER_OBJECTS)) return FILEERROR(FILEERROR_NONE);

  const Int32 fps = doc->GetFps();
  const BaseTime min_time = doc->GetMinTime();
  const BaseTime max_time = doc->GetMaxTime();
  const Int32 last = max_time.GetFrame(Real(fps));
  const Int32 first = min_time.GetFrame(Real(fps));
  const Int64 count = Int64(last) - Int64(first) + 1;
  const Int32 width = FrameDigitWidth(last);
  if (count <= 0) return FILEERROR(FILEERROR_NONE);

  ExportRange range{node, name, doc, fps, width, first, count, BaseTime()};
  for (Int64 frame = first; frame <= last; ++frame) {
    const FILEERROR error = SaveFrame(range, Int32(frame));
    if (error != FILEERROR_NONE) return error;
  }
  return FILEERROR(FILEERROR_NONE);
}
