"""Scene-file building blocks: object nodes, components and a compact, stable JSON writer.

Every helper returns plain dicts in the key order the scene format uses, so the same
generator run always writes the same bytes.
"""

import json
import math


def num(v):
    """A float rounded for the file: 3 decimals, integers without a point."""
    if isinstance(v, bool) or isinstance(v, int):
        return v
    r = round(float(v), 3)
    if r == 0:
        return 0
    if r == int(r) and abs(r) < 1e9:
        return int(r)
    return r


def vec(*vs):
    return [num(v) for v in vs]


def comp(type_, fields=None, enabled=None):
    c = {"type": type_}
    if enabled is not None:
        c["enabled"] = enabled
    if fields:
        c["fields"] = fields
    return c


def _common(n, id, tag, active, pos, rot, scale):
    """The keys an object and a template copy share, in file order; defaults are left out."""
    if id is not None:
        n["id"] = id
    if tag is not None:
        n["tag"] = tag
    if active is not None:
        n["active"] = active
    if pos is not None and any(abs(p) > 1e-9 for p in pos):
        n["position"] = vec(*pos)
    if rot is not None and any(abs(r) > 1e-9 for r in rot):
        n["rotation"] = vec(*rot)
    if scale is not None and any(abs(s - 1) > 1e-9 for s in scale):
        n["scale"] = vec(*scale)
    return n


def node(name, pos=None, rot=None, scale=None, comps=None, children=None, tag=None,
         active=None, id=None):
    n = _common({"name": name}, id, tag, active, pos, rot, scale)
    if comps:
        n["components"] = comps
    if children:
        n["children"] = children
    return n


def inst(template, name=None, pos=None, rot=None, scale=None, id=None, tag=None, active=None,
         fields=None):
    n = {"template": template}
    if name is not None:
        n["name"] = name
    _common(n, id, tag, active, pos, rot, scale)
    if fields:
        n["fields"] = fields
    return n


def colour(rgb, a=1.0):
    return vec(rgb[0], rgb[1], rgb[2], a)


def mesh(shape, rgb, alpha=1.0, emission=None, strength=0.0, pulse=0.0, phase=0.0,
         bands=0.0):
    f = {"shape": shape, "colour": colour(rgb, alpha)}
    if emission is not None:
        f["emission"] = colour(emission)
        f["emissionStrength"] = num(strength)
    if pulse:
        f["pulse"] = num(pulse)
    if phase:
        f["pulsePhase"] = num(phase)
    if bands:
        f["windowBands"] = num(bands)
    return comp("MeshRenderer", f)


def part(name, shape, rgb, pos, size, rot=None, **kw):
    """One primitive: an object scaled to `size` carrying a MeshRenderer."""
    return node(name, pos=pos, rot=rot, scale=size, comps=[mesh(shape, rgb, **kw)])


def box_collider(size=None, center=None, trigger=False):
    f = {}
    if trigger:
        f["isTrigger"] = True
    if center is not None and any(abs(c) > 1e-9 for c in center):
        f["center"] = vec(*center)
    if size is not None:
        f["size"] = vec(*size)
    return comp("BoxCollider", f)


def mesh_collider(vertices, triangles):
    return comp("MeshCollider", {"vertices": [vec(*v) for v in vertices],
                                 "triangles": list(triangles)})


def binding(obj, script, op, arg=None):
    b = {"object": obj, "script": script, "op": op}
    if arg is not None:
        b["arg"] = arg
    return b


# ------------------------------------------------------------------ writer

def _dumps(v):
    return json.dumps(v, separators=(",", ":"), ensure_ascii=False)


def _write_node(n, indent, out):
    """One object a line; children (recursively) each on their own lines below it."""
    children = n.get("children")
    head = {k: v for k, v in n.items() if k != "children"}
    pad = "  " * indent
    if not children:
        out.append(pad + _dumps(head))
        return
    text = _dumps(head)
    out.append(pad + text[:-1] + ',"children":[')
    for i, c in enumerate(children):
        _write_node(c, indent + 1, out)
        if i + 1 < len(children):
            out[-1] += ","
    out.append(pad + "]}")


def write_document(path, roots, comment=None):
    out = ["{"]
    if comment:
        out.append('"comment":' + _dumps(comment) + ",")
    out.append('"objects":[')
    for i, r in enumerate(roots):
        _write_node(r, 1, out)
        if i + 1 < len(roots):
            out[-1] += ","
    out.append("]}")
    text = "\n".join(out) + "\n"
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return text


def write_template(path, root):
    lines = []
    _write_node(root, 0, lines)
    text = "\n".join(lines) + "\n"
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return text


def count_objects(n):
    return 1 + sum(count_objects(c) for c in n.get("children", []))


def yaw_towards(dx, dz):
    """Heading in degrees about +Y that turns +Z towards (dx, dz)."""
    return math.degrees(math.atan2(dx, dz))


def target_mark(sprite, rgb, pos=(0, 0, 0), health_bar=None, done_when=None):
    """A target's marks: its icon on the minimap and its indicator on the HUD."""
    fields = {"sprite": sprite, "colour": list(vec(*rgb)) + [1]}
    if health_bar:
        fields["healthBar"] = health_bar
    if done_when:
        fields["doneWhen"] = done_when
    return node("TargetMark", pos=pos, comps=[
        comp("MinimapMarker", {"sprite": sprite, "colour": list(vec(*rgb)) + [1], "size": 40}),
        comp("TargetMarker", fields)])
