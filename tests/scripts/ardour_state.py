"""What an Ardour 7 session file keeps of each VST 3 plug-in: the component
state inside Ardour's VST 3 preset container, and its parameter values."""
import base64
import struct
import xml.etree.ElementTree as ET


def component_state(chunk):
    """The component state ("Comp") in Ardour's preset container."""
    blob = base64.b64decode(chunk)
    assert blob[:4] == b"VST3", blob[:4]
    list_at = struct.unpack("<q", blob[40:48])[0]
    assert blob[list_at:list_at + 4] == b"List"
    count = struct.unpack("<i", blob[list_at + 4:list_at + 8])[0]
    entries = {}
    for i in range(count):
        at = list_at + 8 + 20 * i
        entries[blob[at:at + 4]] = struct.unpack("<qq", blob[at + 4:at + 20])
    offset, size = entries[b"Comp"]
    state = blob[offset:offset + size]
    length = struct.unpack("<I", state[:4])[0]
    assert length == size - 4 and state[4:12] == b"bplist00", (length, size, state[4:12])
    return state


def plugins(session_file):
    """{route name: (plug-in name, component state, {parameter id: value})} of every VST 3 plug-in."""
    found = {}
    for route in ET.parse(session_file).getroot().iter("Route"):
        for processor in route.findall("Processor"):
            if processor.get("type") != "vst3":
                continue
            chunk = processor.find(".//chunk")
            ports = {int(p.get("id")): float(p.get("value")) for p in processor.iter("Port")}
            found[route.get("name")] = (processor.get("name"), component_state(chunk.text), ports)
    return found


def without_parameter_records(session_file):
    """Removes every VST 3 plug-in's parameter records (its values and its
    controls' values), leaving only its state to restore it."""
    tree = ET.parse(session_file)
    for processor in tree.getroot().iter("Processor"):
        if processor.get("type") != "vst3":
            continue
        for holder in [processor, *processor.iter()]:
            for record in [c for c in holder if c.tag == "Port" or (c.tag == "Controllable" and c.get("parameter") is not None)]:
                holder.remove(record)
    tree.write(session_file, encoding="UTF-8", xml_declaration=True)


def with_component_state(session_file, route_name, state):
    """Puts `state` (a whole component state, length field included) in
    place of the component state of the VST 3 plug-in on `route_name`,
    rebuilding Ardour's preset container around it. The plug-in is its own
    controller, whose state is the same: Ardour keeps it as "Cont" too and
    restores it after "Comp", so both are replaced."""
    tree = ET.parse(session_file)
    for route in tree.getroot().iter("Route"):
        if route.get("name") != route_name:
            continue
        for processor in route.findall("Processor"):
            if processor.get("type") != "vst3":
                continue
            chunk = processor.find(".//chunk")
            blob = base64.b64decode(chunk.text)
            list_at = struct.unpack("<q", blob[40:48])[0]
            count = struct.unpack("<i", blob[list_at + 4:list_at + 8])[0]
            parts = []
            for i in range(count):
                at = list_at + 8 + 20 * i
                offset, size = struct.unpack("<qq", blob[at + 4:at + 20])
                parts.append((blob[at:at + 4], state if blob[at:at + 4] in (b"Comp", b"Cont") else blob[offset:offset + size]))
            body, entries = bytearray(), bytearray()
            for name, data in parts:
                entries += name + struct.pack("<qq", 48 + len(body), len(data))
                body += data
            header = blob[:40] + struct.pack("<q", 48 + len(body))
            chunk.text = base64.b64encode(header + bytes(body) + b"List" + struct.pack("<i", count) + bytes(entries)).decode()
            tree.write(session_file, encoding="UTF-8", xml_declaration=True)
            return
    raise KeyError(f"no VST 3 plug-in on route {route_name}")
