#!/bin/bash
# gdx reaches linkhub only through the device and session objects of gdx/model: no other part
# of gdx includes a linkhub header, names its interfaces or takes the model's linkhub objects.
# Prints each line that does and fails.
cd "${1:?source directory}" || exit 2
hits=$({
    grep -rnEw --include='*.cpp' --include='*.h' 'SMDevice|SMApp|IDevice|IApplication|IGroup' gdx
    grep -rnF --include='*.cpp' --include='*.h' '#include "linkhub/' gdx
} | grep -v -e '^gdx/model/' -e '/tests/')
[ -z "$hits" ] && exit 0
echo "These lines reach linkhub past gdx/model; add a member to the device or session object:"
echo "$hits"
exit 1
