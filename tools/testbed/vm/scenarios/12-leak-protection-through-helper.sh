# The same as 11-leak-protection, as an ordinary user of the installed package through kelvo-netd:
# the helper makes the table from its client's own dial.
. "$VM_DIR/lib.sh"
as_user_of_installed_package
leak_protection_scenario
