// ps_1_4: a cube lookup and a blend.
samplerCUBE EnvMap;
sampler2D Base;
float Reflectivity;
float4 main(float2 uv : TEXCOORD0, float3 reflection : TEXCOORD1) : COLOR {
    float4 base = tex2D(Base, uv);
    return lerp(base, texCUBE(EnvMap, reflection), Reflectivity * base.a);
}
