#!/usr/bin/python3
"""A Secret Service that never answers: owns org.freedesktop.secrets on the
session bus and takes every call of the service's interface without ever
replying, as a hung keyring daemon would. Runs until killed or the bus goes."""
from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession">
      <arg type="s" direction="in"/><arg type="v" direction="in"/>
      <arg type="v" direction="out"/><arg type="o" direction="out"/>
    </method>
    <method name="SearchItems">
      <arg type="a{ss}" direction="in"/>
      <arg type="ao" direction="out"/><arg type="ao" direction="out"/>
    </method>
    <method name="Unlock">
      <arg type="ao" direction="in"/>
      <arg type="ao" direction="out"/><arg type="o" direction="out"/>
    </method>
    <method name="ReadAlias">
      <arg type="s" direction="in"/><arg type="o" direction="out"/>
    </method>
  </interface>
</node>
"""

pending = []  # kept so that no call is ever answered, not even by clean-up


def on_call(connection, sender, path, interface, method, parameters, invocation):
    pending.append(invocation)


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    connection.register_object("/org/freedesktop/secrets", info, on_call, None, None)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.secrets", Gio.BusNameOwnerFlags.NONE, on_bus, None, None)
GLib.MainLoop().run()
