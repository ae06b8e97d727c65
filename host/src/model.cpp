/*
 * Implements the World's ownership of documents, objects, nodes and arrays, kept in address sets
 * that also let FindAtom and the Is checks tell live pointers from stale ones. Object trees use
 * parent, sibling and child links, walked through NextInSubtree and NextInDocument instead of
 * recursion. free_objects_ counts objects without a document; Append, InsertBefore and Unlink keep
 * it current through SetDocument. Generator meshes are built lazily, and float copies of points
 * exist only for R11_5 sessions.
 */
#include "model.h"

#include "quorhost/scene_generators.h"

namespace quorhost {

// Null, and any value outside the listed kinds, leaves the switch and answers kNull.
int32_t TypeOf(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::Polygon:
      return contract::type::kPolygon;
    case ObjectKind::Cube:
      return contract::type::kCube;
    case ObjectKind::Plane:
      return contract::type::kPlane;
    case ObjectKind::Sphere:
      return contract::type::kSphere;
    case ObjectKind::Null:
      break;
  }
  return contract::type::kNull;
}

SceneObject Object::AsSceneObject() const {
  SceneObject s;
  s.name = name;
  s.kind = kind;
  s.matrix = matrix();
  s.points = points();
  s.polygons = polygons.get();
  // Generator fields are filled only for objects with parameters; otherwise the SceneObject keeps
  // its defaults.
  if (generator) {
    s.size = generator->size;
    s.width = generator->width;
    s.height = generator->height;
    s.width_segments = generator->width_segments;
    s.height_segments = generator->height_segments;
    s.radius = generator->radius;
    s.segments = generator->segments;
  }
  s.animator = animator;
  return s;
}

Object* NextInSubtree(const Object* o, const Object* root) {
  if (o->first_child) return o->first_child;
  // The climb never passes root: from C in A{B{C}} it tries C, then B, then reaches A and ends,
  // without visiting A's siblings.
  while (o != root) {
    if (o->next) return o->next;
    o = o->parent;
  }
  return nullptr;
}

Object* NextInDocument(const Object* o) {
  if (o->first_child) return o->first_child;
  // Climbs until a parentless object; top-level objects are siblings in the document's list, so
  // the walk continues across all of them.
  while (o) {
    if (o->next) return o->next;
    o = o->parent;
  }
  return nullptr;
}

World::~World() {
  for (const Object* o : objects_) delete o;
  for (const Document* d : documents_) delete d;
  for (const NodeAtom* n : nodes_) delete n;
  for (const AtomArray* a : arrays_) delete a;
}

Document* World::NewDocument() {
  auto* doc = new Document;
  documents_.insert(doc);
  return doc;
}

void World::DeleteDocument(Document* doc) {
  while (doc->first) DeleteSubtree(doc->first);
  documents_.erase(doc);
  delete doc;
}

Object* World::NewObject() {
  auto* o = new Object;
  objects_.insert(o);
  ++free_objects_;
  return o;
}

void World::DeleteSubtree(Object* root) {
  Unlink(root);
  DeleteLinkedOut(root);
}

// `root` is unlinked already; its descendants still hang below it.
void World::DeleteLinkedOut(Object* root) {
  std::vector<Object*> all;
  // Objects are gathered before any delete, since NextInSubtree reads the links of the object just
  // visited.
  for (Object* o = root; o; o = NextInSubtree(o, root)) all.push_back(o);
  for (Object* o : all) {
    if (o->doc == nullptr) --free_objects_;
    objects_.erase(o);
    delete o;
  }
}

NodeAtom* World::NewNode() {
  auto* n = new NodeAtom;
  nodes_.insert(n);
  return n;
}

void World::DeleteNode(NodeAtom* node) {
  nodes_.erase(node);
  delete node;
}

AtomArray* World::NewArray() {
  auto* a = new AtomArray;
  arrays_.insert(a);
  return a;
}

void World::DeleteArray(AtomArray* array) {
  arrays_.erase(array);
  delete array;
}

void World::SetDocument(Object* root, Document* doc) {
  if (root->doc == doc) return;  // a subtree shares its root's document
  for (Object* o = root; o; o = NextInSubtree(o, root)) {
    // An object moving from no document into one leaves the free count, one moving into none joins
    // it, and a move between two documents leaves it unchanged.
    if (o->doc == nullptr) --free_objects_;
    if (doc == nullptr) ++free_objects_;
    o->doc = doc;
  }
}

void World::Append(Document* doc, Object* parent, Object* child) {
  child->parent = parent;
  child->next = nullptr;
  Object*& first = parent ? parent->first_child : doc->first;
  Object*& last = parent ? parent->last_child : doc->last;
  child->prev = last;
  if (last)
    last->next = child;
  else
    first = child;
  last = child;
  // The child and its whole subtree take the document of the new parent, or doc at top level.
  SetDocument(child, parent ? parent->doc : doc);
}

void World::InsertBefore(Object* obj, Object* next) {
  obj->parent = next->parent;
  obj->prev = next->prev;
  obj->next = next;
  if (next->prev)
    next->prev->next = obj;
  else if (next->parent)
    next->parent->first_child = obj;
  else if (next->doc)
    next->doc->first = obj;
  next->prev = obj;
  SetDocument(obj, next->doc);
}

void World::Unlink(Object* obj) {
  if (obj->prev)
    obj->prev->next = obj->next;
  else if (obj->parent)
    obj->parent->first_child = obj->next;
  else if (obj->doc && obj->doc->first == obj)
    obj->doc->first = obj->next;
  if (obj->next)
    obj->next->prev = obj->prev;
  else if (obj->parent)
    obj->parent->last_child = obj->prev;
  else if (obj->doc && obj->doc->last == obj)
    obj->doc->last = obj->prev;
  // Once the links are cleared, the subtree is marked free-standing, which raises the free count
  // once for each of its objects.
  obj->parent = obj->prev = obj->next = nullptr;
  SetDocument(obj, nullptr);
}

void World::CopyData(const Object& from, Object& to) const {
  to.kind = from.kind;
  to.name = from.name;
  to.rest = from.rest;
  to.rest_points = from.rest_points;
  to.polygons = from.polygons;
  to.generator = from.generator;
  to.animator = from.animator;
  // The evaluated state is duplicated, so later changes to it stay with one object; everything
  // else is shared through SharedArray and shared_ptr.
  to.evaluated = from.evaluated ? std::make_unique<EvaluatedState>(*from.evaluated) : nullptr;
  to.points32 = from.points32;
}

Object* World::CopySubtree(const Object* root, FillCopy fill) {
  Object* copy_root = nullptr;
  Object* copy_parent = nullptr;  // copy of the parent of the object being copied
  const Object* o = root;
  const Object* prev_source = nullptr;
  Object* prev_copy = nullptr;
  while (o) {
    Object* c = NewObject();
    if (fill)
      fill(*this, *o, *c);
    else
      CopyData(*o, *c);
    if (!copy_root) {
      copy_root = c;
    } else {
      // Find the copy of o's parent from the previous object's copy: o is either the first
      // child of the previous object, or a later sibling of one of its ancestors.
      const Object* s = prev_source;
      Object* sc = prev_copy;
      // For A{B{C}, D} copied in the order A, B, C, D, the previous source for D is C; the climb
      // goes C, B, A with the copies in step, so D's copy joins A's copy.
      while (s != o->parent) {
        s = s->parent;
        sc = sc->parent;
      }
      copy_parent = sc;
      c->parent = copy_parent;
      c->prev = copy_parent->last_child;
      if (copy_parent->last_child)
        copy_parent->last_child->next = c;
      else
        copy_parent->first_child = c;
      copy_parent->last_child = c;
    }
    prev_source = o;
    prev_copy = c;
    o = NextInSubtree(o, root);
  }
  return copy_root;
}

void World::CopyDocument(const Document& from, Document& to) {
  while (to.first) DeleteSubtree(to.first);
  to.fps = from.fps;
  to.current = from.current;
  to.min_time = from.min_time;
  to.max_time = from.max_time;
  for (const Object* top = from.first; top; top = top->next) Append(&to, nullptr, CopySubtree(top));
}

namespace {

std::vector<float> Rounded(const std::vector<Vec3>& points) {
  // Point i becomes floats 3i, 3i+1 and 3i+2, so two points give six floats.
  std::vector<float> out(points.size() * 3);
  for (size_t i = 0; i < points.size(); ++i) {
    out[3 * i] = static_cast<float>(points[i].x);
    out[3 * i + 1] = static_cast<float>(points[i].y);
    out[3 * i + 2] = static_cast<float>(points[i].z);
  }
  return out;
}

}  // namespace

void World::RefreshServed(Object& o) const {
  // Only polygon objects in R11_5 sessions keep float copies; all others leave points32 untouched.
  if (gen_ != Generation::R11_5 || o.kind != ObjectKind::Polygon) return;
  o.points32 = Rounded(o.points());
}

const GeneratorMesh& World::MeshOf(const Object& o) const {
  // The mesh is stored on the shared GeneratorParams, so copies holding the same parameters build
  // it once; o must have generator parameters.
  if (!o.generator->mesh) {
    Mesh built = BuildGeneratorMesh(o.AsSceneObject());
    auto mesh = std::make_shared<GeneratorMesh>();
    if (gen_ == Generation::R11_5) mesh->points32 = Rounded(built.points);
    mesh->points = std::move(built.points);
    mesh->polygons = std::move(built.polygons);
    o.generator->mesh = std::move(mesh);
  }
  return *o.generator->mesh;
}

Atom* World::FindAtom(const void* p) const {
  // Arrays are not atoms, so a live AtomArray address gives null here.
  if (IsObject(p)) return const_cast<Object*>(static_cast<const Object*>(p));
  if (IsDocument(p)) return const_cast<Document*>(static_cast<const Document*>(p));
  if (IsNode(p)) return const_cast<NodeAtom*>(static_cast<const NodeAtom*>(p));
  return nullptr;
}

}  // namespace quorhost
