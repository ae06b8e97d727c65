// SendModelingCommand: current state to object (docs/host-abi.md, sections 5 and 7).
#include <cstring>

#include "session.h"

namespace quorhost {
namespace {

namespace field = contract::modeling_record;

// Reads a T stored `at` bytes into the record. memcpy means the record needs no alignment for T
// and no T object has to live there.
template <class T>
T Field(const void* record, size_t at) {
  T v;
  std::memcpy(&v, static_cast<const char*>(record) + at, sizeof v);
  return v;
}

// The polygon-mesh equivalent of one object as last evaluated, frozen (no animator). Arrays that
// did not change are shared with the source, and a generator's mesh with every earlier copy.
void Convert(const World& world, const Object& from, Object& to) {
  // Convert sets only the name, the rest matrix, the kind and the mesh arrays; whatever else `to`
  // carries from CopySubtree is left untouched.
  to.name = from.name;
  to.rest = from.matrix();
  switch (from.kind) {
    case ObjectKind::Null:
      to.kind = ObjectKind::Null;
      break;
    case ObjectKind::Polygon:
      to.kind = ObjectKind::Polygon;
      // An evaluated source gives its points() as the rest points. An unevaluated one keeps its
      // own rest_points array.
      to.rest_points = from.evaluated ? SharedArray<Vec3>(from.points()) : from.rest_points;
      to.polygons = from.polygons;
      to.points32 = from.points32;  // in step with from.points()
      break;
    case ObjectKind::Cube:
    case ObjectKind::Plane:
    // Each generator kind becomes a Polygon object built from the world's mesh for the source, so
    // its copy has no generator left.
    case ObjectKind::Sphere: {
      const GeneratorMesh& mesh = world.MeshOf(from);
      to.kind = ObjectKind::Polygon;
      to.rest_points = mesh.points;
      to.polygons = mesh.polygons;
      to.points32 = mesh.points32;
      break;
    }
  }
}

}  // namespace

// Every path, the null-record one included, appends exactly one ModelingCall to modeling_calls.
// The result is 1 only when an array was written into the record, and 0 otherwise.
int32_t RunModelingCommand(int32_t command, void* record) {
  Session& s = S();
  ModelingCall call;
  call.command = command;
  // With no record there is nothing to read, so the journal gets only the command and a zero. No
  // result field is written.
  if (record == nullptr) {
    s.journal.Record("SendModelingCommand", {command, 0});
    s.Fault("SendModelingCommand: null record");
    s.modeling_calls.push_back(call);
    return 0;
  }
  auto* doc = Field<void*>(record, field::kDoc);
  auto* op = Field<void*>(record, field::kOp);
  auto* settings = Field<void*>(record, field::kSettings);
  call.mode = Field<int32_t>(record, field::kMode);
  call.flags = Field<int32_t>(record, field::kFlags);
  // A settings pointer must be a key of s.containers. An unknown one is faulted, but the call
  // continues without settings instead of failing.
  if (settings) {
    auto it = s.containers.find(settings);
    if (it != s.containers.end()) {
      call.has_settings = true;
      call.settings = it->second;
    } else {
      s.Fault("SendModelingCommand: settings " + Hex(settings) +
              " are not an initialised container");
    }
  }
  s.journal.Record("SendModelingCommand",
                   {command, P(record), P(doc), P(op), P(settings), call.mode, call.flags});

  // The array's address is written into the result field only when there is an array, at the
  // offset for the session's generation, so a failure leaves the plug-in's field as it was. `call`
  // is moved out here, so finish must be its last use.
  auto finish = [&](int32_t ok, AtomArray* result) {
    if (result) {
      void* word = result;
      std::memcpy(static_cast<char*>(record) + field::kResult.In(s.gen), &word, sizeof word);
    }
    call.succeeded = ok != 0;
    s.modeling_calls.push_back(std::move(call));
    return ok;
  };

  // An injected fault is served before the command is checked. A test can therefore get an empty
  // array, or one holding a null element, for any command.
  if (s.faults.Hit(FaultKind::ModelingCommand)) {
    switch (s.faults.command_failure()) {
      case CommandFailure::ReturnFalse:
        return finish(0, nullptr);
      case CommandFailure::EmptyArray:
        return finish(1, s.world.NewArray());
      case CommandFailure::NullElement: {
        AtomArray* array = s.world.NewArray();
        array->elements.push_back(nullptr);
        return finish(1, array);
      }
    }
  }
  if (command != contract::modeling::kCurrentStateToObject) {
    s.Fault("SendModelingCommand: command " + std::to_string(command) + " is not served");
    return finish(0, nullptr);
  }
  // IsObject is tested before the cast, so `op` is dereferenced only once it is known to be a live
  // object. The object must also belong to `doc`.
  if (!s.world.IsDocument(doc) || !s.world.IsObject(op) || static_cast<Object*>(op)->doc != doc) {
    s.Fault("SendModelingCommand: the object " + Hex(op) + " is not an object of document " +
            Hex(doc));
    return finish(0, nullptr);
  }
  AtomArray* array = s.world.NewArray();
  // The array holds one element: a copy of op's subtree in which each object is rebuilt by
  // Convert.
  array->elements.push_back(s.world.CopySubtree(static_cast<Object*>(op), Convert));
  return finish(1, array);
}

}  // namespace quorhost
