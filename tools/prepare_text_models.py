#!/usr/bin/python3
"""Prepares the text detection and recognition models for OpenCV 4.6's DNN module.

    prepare_text_models.py ASSETS OUT

ASSETS holds ch_PP-OCRv4_det_infer.onnx, ch_PP-OCRv4_rec_infer.onnx and ppocr_keys_v1.txt as the
model package ships them; OUT receives det.onnx, rec.onnx and keys.txt. The output is the same
for the same input (run at set-up; needs python3-onnx, nothing at run time).

OpenCV 4.6 imports neither model as shipped:
- both: Clip takes its limits as inputs; 4.6 reads them only as attributes.
- the recognizer computes its reshape targets at run time (Shape, Gather, Concat chains over its
  input); 4.6 needs them constant. The input is pinned to 1x3x48xMARK_WIDTH, every such chain is
  folded to a constant, and the number of time steps (MARK_WIDTH / 8) becomes -1 in each reshape
  target, so that a net for any width is read from this one file once its input width is set.
- the recognizer multiplies and adds per-channel constants over [1, T, C] tensors, which 4.6
  broadcasts over the wrong axis: those run on a [T, C] view and are read back as [1, T, C].
- reductions with negative axes and squeezes without axes get explicit ones.
"""
import os
import shutil
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper, shape_inference

# The recognizer's input width in the written file. The engine sets the width of each net it
# reads by rewriting this value where the input's shape is stored (a two-byte varint).
MARK_WIDTH = 328

NUMPY = {TensorProto.FLOAT: np.float32, TensorProto.INT64: np.int64, TensorProto.INT32: np.int32,
         TensorProto.DOUBLE: np.float64, TensorProto.BOOL: np.bool_}


def attribute(node, name, default=None):
    for a in node.attribute:
        if a.name == name:
            return helper.get_attribute_value(a)
    return default


def constant_node(name, value):
    return helper.make_node("Constant", [], [name],
                            value=numpy_helper.from_array(np.asarray(value), name))


def constants(graph):
    values = {i.name: numpy_helper.to_array(i) for i in graph.initializer}
    for node in graph.node:
        if node.op_type == "Constant":
            values[node.output[0]] = numpy_helper.to_array(attribute(node, "value"))
    return values


def clip_limits_as_attributes(graph):
    values = constants(graph)
    for node in graph.node:
        if node.op_type == "Clip" and len(node.input) == 3:
            low = float(values[node.input[1]]) if node.input[1] else None
            high = float(values[node.input[2]]) if node.input[2] else None
            del node.input[1:]
            if low is not None:
                node.attribute.append(helper.make_attribute("min", low))
            if high is not None:
                node.attribute.append(helper.make_attribute("max", high))


def evaluate(node, inputs):
    """The value of a node whose inputs are all constant, or None for kinds not folded."""
    kind = node.op_type
    x = inputs
    if kind == "Cast":
        return x[0].astype(NUMPY[attribute(node, "to")])
    if kind == "Slice":
        starts, ends, axes = attribute(node, "starts"), attribute(node, "ends"), attribute(node, "axes")
        if starts is None:
            starts, ends = list(x[1]), list(x[2])
            axes = list(x[3]) if len(x) > 3 else None
        axes = axes or list(range(len(starts)))
        window = [slice(None)] * x[0].ndim
        for axis, start, end in zip(axes, starts, ends):
            window[axis] = slice(int(start), int(min(end, 2**62)))
        return x[0][tuple(window)]
    if kind == "Concat":
        return np.concatenate([np.atleast_1d(v) for v in x], axis=attribute(node, "axis"))
    if kind == "Gather":
        return np.take(x[0], x[1], axis=attribute(node, "axis", 0))
    if kind == "Unsqueeze":
        value = x[0]
        for axis in sorted(attribute(node, "axes")):
            value = np.expand_dims(value, axis)
        return value
    if kind == "Squeeze":
        axes = attribute(node, "axes")
        return np.squeeze(x[0], axis=tuple(axes)) if axes else np.squeeze(x[0])
    if kind in ("Mul", "Add", "Sub"):
        operation = {"Mul": np.multiply, "Add": np.add, "Sub": np.subtract}[kind]
        return operation(x[0], x[1]).astype(x[0].dtype)
    if kind == "Div":
        return (x[0] // x[1] if x[0].dtype.kind == "i" else x[0] / x[1]).astype(x[0].dtype)
    return None


def known_shapes(model, data_prop=False):
    inferred = shape_inference.infer_shapes(model, data_prop=data_prop)
    shapes = {}
    for info in list(inferred.graph.value_info) + list(inferred.graph.input) + list(inferred.graph.output):
        if info.type.tensor_type.HasField("shape"):
            shapes[info.name] = [d.dim_value if d.HasField("dim_value") else None
                                 for d in info.type.tensor_type.shape.dim]
    return shapes


def fold_shape_chains(model):
    """Replaces, round by round, every node whose value is known by a constant."""
    graph = model.graph
    for _ in range(60):
        values = constants(graph)
        shapes = known_shapes(model, data_prop=True)
        changed = False
        for index, node in enumerate(list(graph.node)):
            if node.op_type == "Constant":
                continue
            value = None
            if node.op_type == "Shape":
                shape = shapes.get(node.input[0])
                if shape is not None and all(d is not None for d in shape):
                    value = np.array(shape, dtype=np.int64)
            elif all(i in values for i in node.input if i):
                value = evaluate(node, [values[i] for i in node.input])
            if value is not None:
                graph.node.remove(node)
                graph.node.insert(index, constant_node(node.output[0], value))
                changed = True
        if not changed:
            return
    raise SystemExit("prepare_text_models: shape chains did not settle")


def explicit_axes(model):
    shapes = known_shapes(model)
    for node in model.graph.node:
        if node.op_type == "ReduceMean":
            axes, rank = attribute(node, "axes"), len(shapes.get(node.input[0], []))
            if axes and rank and any(a < 0 for a in axes):
                for a in list(node.attribute):
                    if a.name == "axes":
                        node.attribute.remove(a)
                node.attribute.append(helper.make_attribute("axes", [a % rank for a in axes]))
        if node.op_type == "Squeeze" and attribute(node, "axes") is None:
            shape = shapes.get(node.input[0])
            if shape:
                node.attribute.append(
                    helper.make_attribute("axes", [i for i, d in enumerate(shape) if d == 1]))


def channel_constants_on_flat_views(model):
    graph = model.graph
    shapes = known_shapes(model)
    values = constants(graph)
    rewrites = []
    for node in graph.node:
        if node.op_type in ("Mul", "Add") and node.input[0] in values and node.input[1] not in values:
            node.input[0], node.input[1] = node.input[1], node.input[0]
        if node.op_type not in ("Mul", "Add", "Sub", "Div"):
            continue
        for k in (0, 1):
            const, other = node.input[k], node.input[1 - k]
            value, shape = values.get(const), shapes.get(other)
            if value is None or value.size <= 1 or value.size != value.shape[-1]:
                continue
            if not shape or len(shape) != 3 or shape[0] != 1:
                continue
            steps, channels = shape[1], shape[2]
            flat, out = f"{other}_2d_{node.name}", node.output[0]
            before = [constant_node(flat + "_shape", [steps, channels]),
                      helper.make_node("Reshape", [other, flat + "_shape"], [flat])]
            after = [constant_node(out + "_shape3", [1, steps, channels]),
                     helper.make_node("Reshape", [out + "_2d", out + "_shape3"], [out])]
            graph.node.insert(0, constant_node(const + "_1d", value.reshape(-1)))
            node.input[k], node.input[1 - k] = const + "_1d", flat
            node.output[0] = out + "_2d"
            rewrites.append((node, before, after))
            break
    for node, before, after in rewrites:
        at = list(graph.node).index(node)
        for offset, extra in enumerate(before):
            graph.node.insert(at + offset, extra)
        at = list(graph.node).index(node)
        for offset, extra in enumerate(after):
            graph.node.insert(at + 1 + offset, extra)


def steps_as_free_dimension(model):
    graph = model.graph
    steps = MARK_WIDTH // 8
    targets = {n.input[1] for n in graph.node if n.op_type == "Reshape"}
    for node in graph.node:
        if node.op_type == "Constant" and node.output[0] in targets:
            value = numpy_helper.to_array(attribute(node, "value"))
            if (value == steps).sum() == 1:
                node.ClearField("attribute")
                node.attribute.append(helper.make_attribute(
                    "value", numpy_helper.from_array(np.where(value == steps, -1, value).astype(value.dtype),
                                                     node.output[0])))


def drop_unread_constants(graph):
    read = {i for n in graph.node for i in n.input} | {o.name for o in graph.output}
    for node in list(graph.node):
        if node.op_type == "Constant" and node.output[0] not in read:
            graph.node.remove(node)


def input_shape_bytes(width):
    """How the input's shape [1, 3, 48, width] is serialised (dimension messages in a row)."""
    shape = onnx.TensorShapeProto()
    for d in (1, 3, 48, width):
        shape.dim.add().dim_value = d
    return shape.SerializeToString()


def prepare_recognizer(source, target):
    model = onnx.load(source)
    graph = model.graph
    for dim, value in zip(graph.input[0].type.tensor_type.shape.dim, [1, 3, 48, MARK_WIDTH]):
        dim.ClearField("dim_param")
        dim.dim_value = value
    for output in graph.output:
        for dim in output.type.tensor_type.shape.dim:
            dim.ClearField("dim_param")
    fold_shape_chains(model)
    clip_limits_as_attributes(graph)
    explicit_axes(model)
    channel_constants_on_flat_views(model)
    steps_as_free_dimension(model)
    drop_unread_constants(graph)
    if any(n.op_type == "Shape" for n in graph.node):
        raise SystemExit("prepare_text_models: the recognizer still reads shapes at run time")
    data = model.SerializeToString()
    if data.count(input_shape_bytes(MARK_WIDTH)) != 1:
        raise SystemExit("prepare_text_models: the recognizer's input width is not unique in the file")
    with open(target, "wb") as f:
        f.write(data)


def prepare_detector(source, target):
    model = onnx.load(source)
    clip_limits_as_attributes(model.graph)
    onnx.save(model, target)


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    assets, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    prepare_detector(os.path.join(assets, "ch_PP-OCRv4_det_infer.onnx"), os.path.join(out, "det.onnx"))
    prepare_recognizer(os.path.join(assets, "ch_PP-OCRv4_rec_infer.onnx"), os.path.join(out, "rec.onnx"))
    shutil.copyfile(os.path.join(assets, "ppocr_keys_v1.txt"), os.path.join(out, "keys.txt"))


if __name__ == "__main__":
    main()
